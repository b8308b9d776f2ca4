/*
 * Makes upper-case GUID texts, turns type_info into readable C++ names and compares names while
 * folding only the ASCII letters.
 */
#include "Utils.Names.h"

#include <QUuid>

#include <cstdlib>
#include <cxxabi.h>
#include <memory>

QString NewGUIDText() { return QUuid::createUuid().toString(QUuid::WithBraces).toUpper(); }

QString NewHexName() { return QUuid::createUuid().toString(QUuid::Id128).toUpper(); }

QString DemangledTypeName(const std::type_info& AType)
{
    const char* mangled = AType.name();
    int status = 0;
    // __cxa_demangle returns a malloc buffer, so std::free releases it; if it fails, the mangled
    // name is returned instead.
    std::unique_ptr<char, void (*)(void*)> plain(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    return QString::fromUtf8(status == 0 && plain ? plain.get() : mangled);
}

QString PlainTypeName(const std::type_info& AType)
{
    const QString name = DemangledTypeName(AType);
    const int scope = name.lastIndexOf(QStringLiteral("::"));
    return scope < 0 ? name : name.mid(scope + 2);
}

bool SameTextASCII(const QString& A, const QString& B)
{
    if (A.size() != B.size())
        return false;
    for (qsizetype i = 0; i < A.size(); ++i) {
        char16_t a = A[i].unicode(), b = B[i].unicode();
        // Adding 32 turns A (65) into a (97); letters outside A-Z have to match exactly.
        if (a >= 'A' && a <= 'Z')
            a = char16_t(a + 32);
        if (b >= 'A' && b <= 'Z')
            b = char16_t(b + 32);
        if (a != b)
            return false;
    }
    return true;
}
