/*
 * Turns a table of menu rows into Qt menus and actions, making each submenu the first time a path
 * passes through it and recording every action and submenu under its full path in a MenuActions.
 * Both entry points share one loop and differ only in how a first-level menu is made: on the menu
 * bar, or as a pop-up owned by the given widget. A lookup by a path that was never built throws.
 */
#include "components/menutable.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

#include <set>
#include <stdexcept>

namespace {

std::string_view lastPart(std::string_view path)
{
    const std::size_t bar = path.rfind('|');
    return bar == std::string_view::npos ? path : path.substr(bar + 1);
}

QString fromView(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Makes the submenus along `path` (all but its last part) and returns the one the item goes in.
// `top` makes the first level: a menu on the bar, or a pop-up menu.
template <typename MakeTop> QMenu* menuFor(MenuActions& actions, std::string_view path, MakeTop makeTop)
{
    QMenu* menu = nullptr;
    std::size_t start = 0;
    // For "A|B|C" the loop visits the prefixes "A" and "A|B"; each is reused if already recorded,
    // else made under the previous level and recorded, so later rows sharing a prefix land in the
    // same submenu.
    for (std::size_t bar = path.find('|'); bar != std::string_view::npos; bar = path.find('|', start)) {
        const std::string_view prefix = path.substr(0, bar);
        if (QMenu* found = actions.findMenu(prefix)) {
            menu = found;
        } else {
            const QString caption = fromView(path.substr(start, bar - start));
            menu = menu == nullptr ? makeTop(caption) : menu->addMenu(caption);
            actions.addMenu(prefix, menu);
        }
        start = bar + 1;
    }
    return menu;
}

} // namespace

QString menuCaption(std::string_view path)
{
    return fromView(lastPart(path));
}

QAction* MenuActions::action(std::string_view path) const
{
    const auto found = m_actions.find(path);
    if (found == m_actions.end())
        throw std::out_of_range("no menu item " + std::string(path));
    return found->second;
}

QMenu* MenuActions::submenu(std::string_view path) const
{
    const auto found = m_menus.find(path);
    if (found == m_menus.end())
        throw std::out_of_range("no menu " + std::string(path));
    return found->second;
}

bool MenuActions::has(std::string_view path) const
{
    return m_actions.find(path) != m_actions.end() || m_menus.find(path) != m_menus.end();
}

namespace {

template <typename MakeTop> MenuActions buildItems(std::span<const MenuItem> items, MakeTop makeTop)
{
    MenuActions actions;
    std::set<QString> shortcutsTaken;
    for (const MenuItem& item : items) {
        QMenu* menu = menuFor(actions, item.path, makeTop);
        // Only a path without any '|' gives no menu, since every other path makes or finds at
        // least its first level.
        if (menu == nullptr)
            throw std::invalid_argument("a menu item needs a menu: " + std::string(item.path));
        if (item.kind == MenuItemKind::Separator) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(menuCaption(item.path));
        if (item.kind == MenuItemKind::Check)
            action->setCheckable(true);
        if (!item.hint.empty()) {
            action->setStatusTip(fromView(item.hint));
            action->setToolTip(fromView(item.hint));
        }
        if (!item.shortcut.empty()) {
            const QString shortcut = fromView(item.shortcut);
            // The first row to use a key binds it; a later duplicate only shows the key text after
            // a tab in its caption.
            if (shortcutsTaken.insert(shortcut).second)
                action->setShortcut(QKeySequence(shortcut));
            else
                action->setText(action->text() + QLatin1Char('\t') + shortcut);
        }
        actions.addAction(item.path, action);
    }
    return actions;
}

} // namespace

MenuActions MenuBuilder::build(QMenuBar& bar, std::span<const MenuItem> items)
{
    return buildItems(items, [&bar](const QString& caption) { return bar.addMenu(caption); });
}

MenuActions MenuBuilder::buildPopups(QWidget& parent, std::span<const MenuItem> items)
{
    return buildItems(items, [&parent](const QString& caption) {
        // Each pop-up is a child of `parent`, which deletes it, and takes the first path part as
        // its object name.
        auto* menu = new QMenu(&parent);
        menu->setObjectName(caption);
        return menu;
    });
}
