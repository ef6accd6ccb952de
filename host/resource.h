#pragma once
// Resource ids of Quelvar.exe (shared by the resource script and the code).
#define IDI_APP_ICON 101
