#pragma once
// The engine project: where the UI engine finds its assets, its ICU data and
// the application module, and what it hands to the module's entry (always
// its default entry point; the engine takes no numeric options).
#include <string>
#include <vector>

#include "quelvar_engine.h"

namespace quelvar {

class RunnerProject {
public:
    // `data_folder` is relative to the working directory (the exe's folder).
    explicit RunnerProject(const std::wstring& data_folder)
        : assets_path_(data_folder + L"\\velaro_assets"),
          icu_data_path_(data_folder + L"\\icudtl.dat"),
          module_path_(data_folder + L"\\app.so") {}

    const std::wstring& assets_path() const { return assets_path_; }
    const std::wstring& icu_data_path() const { return icu_data_path_; }
    const std::wstring& module_path() const { return module_path_; }
    const std::vector<std::string>& entry_arguments() const { return entry_arguments_; }

    void set_entry_arguments(std::vector<std::string> arguments) { entry_arguments_ = std::move(arguments); }

    // Fills `out` for the engine. The pointers stay valid while this object
    // and `argv_storage` live and are not changed.
    void ToEngineProject(QuelvarEngineProject* out, std::vector<const char*>* argv_storage) const {
        argv_storage->clear();
        for (const std::string& argument : entry_arguments_) argv_storage->push_back(argument.c_str());
        *out = QuelvarEngineProject{};
        out->struct_size = sizeof(QuelvarEngineProject);
        out->assets_path = assets_path_.c_str();
        out->icu_data_path = icu_data_path_.c_str();
        out->module_path = module_path_.c_str();
        out->argc = static_cast<int>(argv_storage->size());
        out->argv = argv_storage->empty() ? nullptr : argv_storage->data();
    }

private:
    std::wstring assets_path_;
    std::wstring icu_data_path_;
    std::wstring module_path_;
    std::vector<std::string> entry_arguments_;
};

}  // namespace quelvar
