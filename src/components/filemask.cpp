/*
 * Turns a ';'-separated mask into one case-insensitive regular expression that joins the pieces as
 * alternatives. A match-all flag instead skips the expression altogether.
 */
#include "components/filemask.h"

#include <QStringList>

FileMask::FileMask(const QString& mask) : m_text(mask)
{
    QStringList alternatives;
    for (const QString& piece : mask.split(u';', Qt::SkipEmptyParts)) {
        const QString pattern = piece.trimmed();
        if (pattern.isEmpty()) {
            continue;
        }
        // A match-all piece anywhere wins, so "*.TXT;*" matches every name.
        if (pattern == u"*.*" || pattern == u"*") {
            m_matchesAll = true;
            return;
        }
        alternatives.append(QRegularExpression::wildcardToRegularExpression(pattern));
    }
    // A mask of "" or ";;" leaves no pattern, so it matches everything.
    if (alternatives.isEmpty()) {
        m_matchesAll = true;
        return;
    }
    m_pattern = QRegularExpression(alternatives.join(u'|'), QRegularExpression::CaseInsensitiveOption);
    m_pattern.optimize();
}

bool FileMask::matches(const QString& fileName) const
{
    return m_matchesAll || m_pattern.match(fileName).hasMatch();
}
