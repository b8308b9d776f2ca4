#pragma once
// The one form of each small naming helper: GUID texts, readable type names and the ASCII
// case-insensitive comparison of names.

#include <QString>

#include <typeinfo>

// A new GUID as "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (upper case).
QString NewGUIDText();
// A new GUID as 32 upper-case hexadecimal digits, for file names.
QString NewHexName();
// The type's name as written in the source ("TUploadFileOperation", "ns::TThing").
QString DemangledTypeName(const std::type_info& AType);
// The name without its namespaces.
QString PlainTypeName(const std::type_info& AType);
// Names compared with only A-Z and a-z taken as equal (no locale, no other letters folded).
bool SameTextASCII(const QString& A, const QString& B);
