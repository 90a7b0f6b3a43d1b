#pragma once
// Menus written as tables: every item of a menu bar or pop-up menu is one row (its path of
// captions, shortcut, hint and kind), and the window binds its handlers to the rows by path. The
// captions and shortcuts are then written once, and a test can hold the whole menu against the
// table.

#include <QString>

#include <map>
#include <span>
#include <string>
#include <string_view>

class QAction;
class QMenu;
class QMenuBar;
class QWidget;

enum class MenuItemKind {
    Command,
    Check,     // an item with a check mark
    Separator, // its path's last part is ignored (write "-")
};

struct MenuItem {
    // The captions from the menu bar (or the pop-up menu's own name) down, joined by '|':
    // "&Project|Make AVI from a file list (text file)|2 Color AVI". Submenus are made by the
    // first item that passes through them.
    std::string_view path;
    std::string_view shortcut = {}; // "Ctrl+X", "F4", "Ctrl+Del"; empty for none
    std::string_view hint = {};     // shown in the status bar and as a tool tip
    MenuItemKind kind = MenuItemKind::Command;
};

// The actions of a built table by path; submenus by their path too.
class MenuActions {
public:
    // The item's action; throws std::out_of_range for a path the table does not have (a
    // misspelt binding is a programming error that must not pass silently).
    QAction* action(std::string_view path) const;
    QMenu* submenu(std::string_view path) const;
    bool has(std::string_view path) const;
    const std::map<std::string, QAction*, std::less<>>& all() const { return m_actions; }

    // Used while a table is built.
    void addAction(std::string_view path, QAction* action) { m_actions.emplace(std::string(path), action); }
    void addMenu(std::string_view path, QMenu* menu) { m_menus.emplace(std::string(path), menu); }
    QMenu* findMenu(std::string_view path) const
    {
        const auto found = m_menus.find(path);
        return found == m_menus.end() ? nullptr : found->second;
    }

private:
    std::map<std::string, QAction*, std::less<>> m_actions;
    std::map<std::string, QMenu*, std::less<>> m_menus;
};

// Builds the rows of a table into a menu bar, or into pop-up menus (the first part of each path
// names the pop-up menu, which is made with `parent`). A shortcut already taken by an earlier row
// is shown in the later row's caption but not bound, so the key keeps doing what the first item
// in menu order does.
class MenuBuilder {
public:
    static MenuActions build(QMenuBar& bar, std::span<const MenuItem> items);
    static MenuActions buildPopups(QWidget& parent, std::span<const MenuItem> items);
};

// The caption of a path's last part as Qt shows it (the '&' mnemonics are the same).
QString menuCaption(std::string_view path);
