#pragma once
// The one table from symbol names to glyphs of the Material Icons font; an unknown name gives a
// question-mark glyph and is logged once. Shared by both programs; QML sees it as the singleton `SymbolMap`
// (UI/SymbolMapForeign.h). GUI thread.
#include <QObject>
#include <QSet>
#include <QString>

class SymbolMap : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString fontFile READ fontFile CONSTANT)
public:
    using QObject::QObject;
    // The glyph (one character) for a symbol name.
    Q_INVOKABLE QString glyph(const QString &name);
    static bool known(const QString &name);
    static QString fallback();
    // The font as a URL QML's FontLoader takes.
    static QString fontFile();
    // Registers the font once, from any thread; false when it could not be read.
    static bool loadFont();
    Q_INVOKABLE bool ensureFont() const { return loadFont(); }

private:
    QSet<QString> logged_;
};
