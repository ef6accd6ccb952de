// A runtime folder's DLL that has a version (so the loader reports a runtime)
// but not the entry point the loader calls: a broken or foreign installation.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
