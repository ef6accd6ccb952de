/*
 * Loads uiautomationcore.dll once, on the first call to uiaFunctions(), and looks its entry points
 * up by name into a table whose pointers stay null when the library or a name is missing.
 */
#include "uia_api.h"

#include "engine_internal.h"

namespace quelvar::engine {

namespace {

template <typename F>
void bind(HMODULE library, F& function, const char* name) {
    // The cast goes through void* because compilers can warn about a direct cast between unrelated
    // function pointer types.
    function = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

UiaFunctions load() {
    UiaFunctions f;
    // From the system folder only: never a copy beside the program.
    HMODULE library = LoadLibraryExW(L"uiautomationcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!library) {
        engineLog("[Engine] UI Automation is not available (error " + std::to_string(GetLastError()) + ")");
        return f;
    }
    bind(library, f.returnRawElementProvider, "UiaReturnRawElementProvider");
    bind(library, f.hostProviderFromHwnd, "UiaHostProviderFromHwnd");
    bind(library, f.raiseAutomationEvent, "UiaRaiseAutomationEvent");
    bind(library, f.raisePropertyChangedEvent, "UiaRaiseAutomationPropertyChangedEvent");
    bind(library, f.raiseStructureChangedEvent, "UiaRaiseStructureChangedEvent");
    bind(library, f.clientsAreListening, "UiaClientsAreListening");
    bind(library, f.disconnectProvider, "UiaDisconnectProvider");
    return f;
}

}  // namespace

const UiaFunctions& uiaFunctions() {
    // A function-local static is initialised once even with concurrent callers. A failed load is
    // kept as well, so it is not retried.
    static const UiaFunctions functions = load();
    return functions;
}

}  // namespace quelvar::engine
