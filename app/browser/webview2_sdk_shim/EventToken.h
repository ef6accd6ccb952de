// Microsoft's WebView2.h includes "EventToken.h"; MinGW-w64 ships the same
// declarations as <eventtoken.h>. The names differ only in case, which
// matters on a case-sensitive file system, so this file bridges them.
#pragma once
#include <eventtoken.h>
