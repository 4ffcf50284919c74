#include "App/WidgetBridge.h"

WidgetBridge &WidgetBridge::shared() {
    static WidgetBridge *b = new WidgetBridge; // process-wide, made on first use
    return *b;
}
