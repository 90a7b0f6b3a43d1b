#pragma once
// Qt strings as standard ones for the tests' comparisons, so that a failure prints readable text.
// (A PrintTo for QString would have to be seen by every test file that compares QStrings, or the
// linker may keep a byte-dumping printer from another one.)

#include <QString>
#include <QStringList>

#include <string>
#include <vector>

inline std::string str(const QString& text)
{
    return text.toStdString();
}

using Names = std::vector<std::string>;

inline Names strs(const QStringList& list)
{
    Names result;
    for (const QString& text : list) {
        result.push_back(text.toStdString());
    }
    return result;
}
