// A program that links the SOAP clients and calls none of them: the runtime library still finds in it
// what it calls back by name, so such a program links whether or not the linker drops unused libraries
// (the sanitizers turn that dropping off).
#include <dlfcn.h>

#include <gtest/gtest.h>

TEST(SoapLink, TheRuntimeFindsItsCallbacksInAProgramThatMakesNoSoapCall)
{
    for (const char* name : {"namespaces", "soap_getelement", "soap_putelement", "_Z13soap_getfaultP4soap"})
        EXPECT_NE(dlsym(RTLD_DEFAULT, name), nullptr) << name << " is not in the program";
}
