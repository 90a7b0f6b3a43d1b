#pragma once
// A file list's mask: one or more wildcard patterns separated by ';' ("*.BMP;*.DIB"), matched
// against whole file names without regard to case, as users of the programs expect ("*.BMP"
// matches a.bmp and B.Bmp). "*.*" and "*" match every name, with or without a dot; so does an
// empty mask.

#include <QRegularExpression>
#include <QString>

class FileMask {
public:
    explicit FileMask(const QString& mask = QStringLiteral("*.*"));

    const QString& text() const { return m_text; }
    bool matches(const QString& fileName) const;

private:
    QString m_text;
    bool m_matchesAll = false;
    QRegularExpression m_pattern;
};
