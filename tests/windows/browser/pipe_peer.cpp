// A stand-in browser for the DevTools pipe's process start: it reads one
// NUL-terminated message on its descriptor 3 and answers on 4 with what it
// was handed: whether the handle value given as its argument (an event the
// test made inheritable) reached it, and the security descriptor of its
// pipe, as SDDL text.
#include <windows.h>
#include <aclapi.h>
#include <io.h>
#include <sddl.h>

#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    std::string in;
    char c;
    while (_read(3, &c, 1) == 1 && c != '\0') in += c;
    std::string answer = "got " + in;
    if (argc > 1) {
        HANDLE stray = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(std::strtoull(argv[1], nullptr, 10)));
        answer += SetEvent(stray) ? " stray=inherited" : " stray=absent";
    }
    HANDLE pipe = reinterpret_cast<HANDLE>(_get_osfhandle(3));
    PSECURITY_DESCRIPTOR sd = nullptr;
    PACL dacl = nullptr;
    DWORD rc = GetSecurityInfo(pipe, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr, &sd);
    LPWSTR sddl = nullptr;
    if (rc == ERROR_SUCCESS &&
        ConvertSecurityDescriptorToStringSecurityDescriptorW(sd, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &sddl, nullptr)) {
        std::string text;
        for (const wchar_t* p = sddl; *p; ++p) text += static_cast<char>(*p);
        answer += " dacl=" + text;
        LocalFree(sddl);
    } else {
        answer += " dacl=error" + std::to_string(rc);
    }
    if (sd) LocalFree(sd);
    answer.push_back('\0');
    _write(4, answer.data(), static_cast<unsigned>(answer.size()));
    return 0;
}
