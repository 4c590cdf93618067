#pragma once
// The table of HTML's named character references (htmlreferences_names.cpp).
#include <cstddef>

namespace htmlreferences {

struct NamedReference
{
    const char *name;  // as written after "&", its ";" included where the name needs one
    char32_t first;
    char32_t second;   // 0 for a name of one character
};

extern const NamedReference NamedReferences[];
extern const std::size_t NamedReferenceCount;

} // namespace htmlreferences
