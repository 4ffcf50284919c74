#pragma once
// Every screen module's plugin, for a program that shows the screens: include in exactly one source of
// the program (each include registers the plugins again). Linking quavora_ui_shell brings their libraries.
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Quavora_ComponentsPlugin)
Q_IMPORT_QML_PLUGIN(Quavora_LibraryPlugin)
Q_IMPORT_QML_PLUGIN(Quavora_PlaylistsPlugin)
Q_IMPORT_QML_PLUGIN(Quavora_SearchRadioDownloadsPlugin)
Q_IMPORT_QML_PLUGIN(Quavora_EqualiserPlugin)
Q_IMPORT_QML_PLUGIN(Quavora_NowPlayingPlugin)
Q_IMPORT_QML_PLUGIN(Quavora_SettingsPlugin)
Q_IMPORT_QML_PLUGIN(Quavora_CarPlugin)
Q_IMPORT_QML_PLUGIN(Quavora_ShellPlugin)
