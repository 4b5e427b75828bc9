/*
 * Program entry: passes the arguments to runDrevik and returns its result.
 */
#include <StartUp.h>

int main(int argc, char** argv)
{
    return runDrevik(argc, argv);
}
