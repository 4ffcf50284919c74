/*
 * Converts a deck page to and from text by handing both ways to SettingEnums.
 */
#include "UI/Components/navigation/DeckPage.h"
#include "Core/SettingEnums.h"

QString DeckPage::rawValue(Value page) { return SettingEnums::rawValue(page); }

std::optional<DeckPage::Value> DeckPage::fromRawValue(const QString &text) {
    return SettingEnums::fromRawValue<Value>(text);
}
