// The process-wide default namespace table is the firmware service's; the runtime finds it by name.
#define fw_namespaces namespaces
#include "fw.nsmap"
#undef fw_namespaces
