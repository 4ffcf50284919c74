/*
 * Translates symbol names into single characters of an icon font, and registers that font with Qt.
 * Lookups go through one constant table shared by all instances; what an instance adds is its own
 * set of unknown names already reported. The glyph codes mean something only when drawn with the
 * font that loadFont registers, so text using them needs that family set. Looking up a glyph does
 * not load the font.
 */
#include "Shared/SymbolMap.h"
#include "Core/Log.h"

#include <QFontDatabase>
#include <QHash>
#include <QUrl>

namespace {
// Built on the first call and never changed afterwards, so the reference and the iterators taken
// from it stay valid until the program ends. Keeping it inside a function also means it exists
// even when code that runs during static initialization asks for a glyph.
const QHash<QString, char16_t> &table() {
    // Names must be unique: when one is listed twice, the later entry silently replaces the
    // earlier. Codes may repeat, as "lock" and "lock.fill" both give 0xe897, and
    // "gauge.with.dots.needle.67percent" and "speedometer" both give 0xe9e4. The table therefore
    // cannot be turned round to find a name from a glyph. Each code has to fit one UTF-16 unit; a
    // character above U+FFFF would need two and cannot be stored here.
    static const QHash<QString, char16_t> t{
        {QStringLiteral("square.stack.fill"), 0xe030},                         // library_music
        {QStringLiteral("music.note"), 0xe405},                                // music_note
        {QStringLiteral("square.stack"), 0xe019},                              // album
        {QStringLiteral("text.line.first.and.arrowtriangle.forward"), 0xe066}, // queue_play_next
        {QStringLiteral("text.line.last.and.arrowtriangle.forward"), 0xe03d},  // queue_music
        {QStringLiteral("arrow.triangle.2.circlepath"), 0xe863},               // autorenew
        {QStringLiteral("doc.on.doc"), 0xe14d},                                // content_copy
        {QStringLiteral("photo.on.rectangle"), 0xe3b6},                        // collections
        {QStringLiteral("wand.and.stars"), 0xe42c},                            // wb_auto
        {QStringLiteral("minus.circle"), 0xe15d},                              // remove_circle_outline
        {QStringLiteral("play.circle"), 0xe039},                               // play_circle_outline
        {QStringLiteral("music.mic"), 0xe029},                                 // mic
        {QStringLiteral("guitars.fill"), 0xe521},                              // piano
        {QStringLiteral("music.note.list"), 0xe03d},                           // queue_music
        {QStringLiteral("magnifyingglass"), 0xe8b6},                           // search
        {QStringLiteral("plus.magnifyingglass"), 0xe8ff},                      // zoom_in
        {QStringLiteral("minus.magnifyingglass"), 0xe900},                     // zoom_out
        {QStringLiteral("arrow.down.circle.fill"), 0xf000},                    // download_for_offline
        {QStringLiteral("arrow.down.circle"), 0xf181},                         // arrow_circle_down
        {QStringLiteral("gearshape.fill"), 0xe8b8},                            // settings
        {QStringLiteral("waveform"), 0xe1b8},                                  // graphic_eq
        {QStringLiteral("checkmark"), 0xe5ca},                                 // check
        {QStringLiteral("checkmark.circle.fill"), 0xe86c},                     // check_circle
        {QStringLiteral("checkmark.circle"), 0xe92d},                          // check_circle_outline
        {QStringLiteral("exclamationmark.triangle"), 0xe002},                  // warning
        {QStringLiteral("info.circle"), 0xe88e},                               // info
        {QStringLiteral("ellipsis"), 0xe5d3},                                  // more_horiz
        {QStringLiteral("play.fill"), 0xe037},                                 // play_arrow
        {QStringLiteral("pause.fill"), 0xe034},                                // pause
        {QStringLiteral("forward.fill"), 0xe044},                              // skip_next
        {QStringLiteral("xmark"), 0xe5cd},                                     // close
        {QStringLiteral("chevron.left"), 0xe5c4},                              // arrow_back
        {QStringLiteral("server.rack"), 0xe875},                               // dns
        {QStringLiteral("slider.vertical.3"), 0xe01d},                         // equalizer
        {QStringLiteral("mic.fill"), 0xe029},                                  // mic
        {QStringLiteral("mic.slash.fill"), 0xe02b},                            // mic_off
        {QStringLiteral("speaker.slash.fill"), 0xe04f},                        // volume_off
        {QStringLiteral("chevron.right"), 0xe5cc},                             // chevron_right
        {QStringLiteral("minus"), 0xe15b},                                     // remove
        {QStringLiteral("plus"), 0xe145},                                      // add
        {QStringLiteral("slider.horizontal.3"), 0xe429},                       // tune
        {QStringLiteral("square.3.layers.3d"), 0xe53b},                        // layers
        {QStringLiteral("text.badge.plus"), 0xe03b},                           // playlist_add
        {QStringLiteral("trash"), 0xe872},                                     // delete
        {QStringLiteral("pencil"), 0xe3c9},                                    // edit
        {QStringLiteral("photo"), 0xe410},                                     // photo
        {QStringLiteral("dot.radiowaves.left.and.right"), 0xe03e},             // radio
        {QStringLiteral("antenna.radiowaves.left.and.right"), 0xe1b9},         // wifi_tethering
        {QStringLiteral("stop.fill"), 0xe047},                                 // stop
        {QStringLiteral("list.bullet"), 0xe896},                               // format_list_bulleted
        {QStringLiteral("arrow.clockwise"), 0xe5d5},                           // refresh
        {QStringLiteral("exclamationmark.triangle.fill"), 0xe002},             // warning
        {QStringLiteral("internaldrive"), 0xe1db},                             // storage
        {QStringLiteral("paintpalette"), 0xe40a},                              // palette
        {QStringLiteral("square.and.arrow.down"), 0xf090},                     // download
        {QStringLiteral("square.and.arrow.up"), 0xf09b},                       // upload
        {QStringLiteral("ladybug.fill"), 0xe868},                              // bug_report
        {QStringLiteral("cup.and.saucer.fill"), 0xeb44},                       // local_cafe
        {QStringLiteral("globe"), 0xe894},                                     // language
        {QStringLiteral("music.quarternote.3"), 0xe3a1},                       // audiotrack
        {QStringLiteral("quote.bubble"), 0xe176},                              // waves
        {QStringLiteral("questionmark.circle"), 0xe8fd},                       // help_outline
        {QStringLiteral("person.fill"), 0xe7fd},                               // person
        {QStringLiteral("shuffle"), 0xe043},                                   // shuffle
        {QStringLiteral("hifispeaker.fill"), 0xe32d},                          // speaker
        {QStringLiteral("bookmark"), 0xe867},                                  // bookmark_border
        {QStringLiteral("bookmark.fill"), 0xe866},                             // bookmark
        {QStringLiteral("bookmark.slash"), 0xe867},                            // bookmark_border
        {QStringLiteral("plus.circle.fill"), 0xe147},                          // add_circle
        {QStringLiteral("lock"), 0xe897},                                      // lock
        {QStringLiteral("lock.fill"), 0xe897},                                 // lock
        {QStringLiteral("lock.open"), 0xe898},                                 // lock_open
        {QStringLiteral("arrow.counterclockwise"), 0xe042},                    // replay
        {QStringLiteral("chevron.up"), 0xe5ce},                                // expand_less
        {QStringLiteral("chevron.down"), 0xe5cf},                              // expand_more
        // Settings rows.
        {QStringLiteral("gauge.with.dots.needle.67percent"), 0xe9e4}, // speed
        {QStringLiteral("speaker.wave.2.fill"), 0xe050},              // volume_up
        {QStringLiteral("arrow.left.arrow.right"), 0xe8d4},           // swap_horiz
        {QStringLiteral("rectangle.stack.fill"), 0xe3e0},             // filter_none
        {QStringLiteral("paintbrush.fill"), 0xe3ae},                  // brush
        {QStringLiteral("books.vertical.fill"), 0xe54b},              // local_library
        {QStringLiteral("arrow.down.to.line"), 0xe258},               // vertical_align_bottom
        {QStringLiteral("wifi"), 0xe63e},                             // wifi
        {QStringLiteral("info.circle.fill"), 0xe88e},                 // info
        {QStringLiteral("music.note.house"), 0xe030},                 // library_music
        {QStringLiteral("backward.fill"), 0xe045},                    // skip_previous
        {QStringLiteral("repeat"), 0xe040},                           // repeat
        {QStringLiteral("repeat.1"), 0xe041},                         // repeat_one
        {QStringLiteral("line.3.horizontal"), 0xe25d},                // drag_handle
        {QStringLiteral("hand.draw"), 0xe155},                        // gesture
        {QStringLiteral("speedometer"), 0xe9e4},                      // speed
        {QStringLiteral("chevron.compact.up"), 0xe5ce},               // expand_less
        {QStringLiteral("chevron.compact.down"), 0xe5cf},             // expand_more
        {QStringLiteral("iphone"), 0xe32c},                           // smartphone
        {QStringLiteral("desktopcomputer"), 0xe30a},                  // computer
        {QStringLiteral("headphones"), 0xe310},                       // headset
        {QStringLiteral("cable.connector"), 0xe1e0},                  // usb
        {QStringLiteral("airplayaudio"), 0xe055},                     // airplay
        {QStringLiteral("car.fill"), 0xe531},                         // directions_car
        {QStringLiteral("hifispeaker"), 0xe32d},                      // speaker
        {QStringLiteral("arrow.up.arrow.down"), 0xe8d5},              // swap_vert
        {QStringLiteral("waveform.slash"), 0xe440},                   // music_off
        {QStringLiteral("waveform.path.ecg"), 0xe1b8},                // graphic_eq
        {QStringLiteral("ellipsis.circle"), 0xe5d3},                  // more_horiz
        {QStringLiteral("chevron.up.chevron.down"), 0xe5d7},          // unfold_more
        {QStringLiteral("doc.on.clipboard"), 0xe14f},                 // content_paste
        {QStringLiteral("plus.square.on.square"), 0xe02e},            // library_add
        {QStringLiteral("link"), 0xe157},                             // link
        {QStringLiteral("link.badge.plus"), 0xe16f},                  // link_off
        {QStringLiteral("star"), 0xe838},                             // star
    };
    return t;
}
// Also the table's code for "questionmark.circle", so a caller cannot tell from the returned glyph
// whether a name was found. known() answers that.
constexpr char16_t kFallback = 0xe8fd; // help_outline
} // namespace

// Matches the exact name, including case and suffix: "mic.fill" is known, "mic" is not. It reports
// nothing to the log and leaves the set of logged names alone, so it suits a check made ahead of
// glyph().
bool SymbolMap::known(const QString &name) { return table().contains(name); }

// Wraps the code unit in a QChar first, which makes a text of exactly one character and not a
// number written out.
QString SymbolMap::fallback() { return QString(QChar(kFallback)); }

// For "play.fill" this returns the one-character text U+E037. For a name that is not in the table,
// the empty one included, it returns U+E8FD and never an empty text, so the caller has something
// to draw. It is not static, unlike known(), because it updates the instance's set of logged
// names.
QString SymbolMap::glyph(const QString &name) {
    // One search serves both the test and the value; dereferencing the iterator gives the glyph
    // code, not the name.
    const auto it = table().constFind(name);
    if (it != table().cend())
        return QString(QChar(*it));
    // A binding may ask for the same missing name over and over, and this keeps it to one log
    // line. The set belongs to the instance, so a second SymbolMap reports the name again. It
    // grows by one entry for each different unknown name and is not cleared. No lock guards it,
    // which is why glyph() has to stay on one thread while the static members do not touch it.
    if (!logged_.contains(name)) {
        logged_.insert(name);
        Log::i(QStringLiteral("icons"), QStringLiteral("no glyph for \"%1\"").arg(name));
    }
    return fallback();
}

QString SymbolMap::fontFile() {
    return QUrl::fromLocalFile(
               QStringLiteral("/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf"))
        .toString();
}

// The static's initializer runs once per process, and a thread that arrives meanwhile waits for it
// to finish. The outcome is kept either way: after a false, later calls return false without
// trying again, even if the font has been installed since. Qt's font database needs the GUI
// application object, so the first call has to come after that is created.
bool SymbolMap::loadFont() {
    // Added once the system's fonts are listed, so this file serves the family: the system may list the
    // same font as a compressed web font too, which every thread would unpack on its first icon.
    static const bool loaded = [] {
        // The returned list is dropped; the call is made only so that the system's fonts are
        // filled in before the next line adds this one. Swapping the two lines would undo that
        // order.
        QFontDatabase::families();
        // addApplicationFont takes a file path, hence the way back from the URL. It returns an id
        // counted from 0, or -1 on failure, so 0 is a success and a plain truth test would be
        // wrong. The id is not kept, so nothing here can remove the font again.
        return QFontDatabase::addApplicationFont(QUrl(fontFile()).toLocalFile()) >= 0;
    }();
    return loaded;
}
