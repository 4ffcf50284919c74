#pragma once
// One entry of an action sheet, context menu or "more" menu. GUI thread.
#include <QString>
#include <QUuid>
#include <functional>
#include <optional>

struct SheetAction {
    QUuid id = QUuid::createUuid();
    QString title;
    std::optional<QString> icon; // symbol name
    bool destructive = false;
    std::function<void()> run;
};
