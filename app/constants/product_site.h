#pragma once
// The product's web site: every address the program shows or opens.
namespace quelvar::site {

inline constexpr const char* kHome = "https://quelvar.app";
inline constexpr const char* kDocs = "https://quelvar.app/docs";
inline constexpr const char* kContact = "https://quelvar.app/contact";

}  // namespace quelvar::site
