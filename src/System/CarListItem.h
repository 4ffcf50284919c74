#pragma once
// One drawn row of a car list: texts, image, accessories and what a tap does. GUI thread.
#include <QObject>
#include <QPointer>
#include <functional>

class CarListItem : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString text READ text CONSTANT)
    Q_PROPERTY(QString detail READ detail CONSTANT)
    Q_PROPERTY(QString image READ image NOTIFY imageChanged)
    Q_PROPERTY(QString accessory READ accessory CONSTANT)
    Q_PROPERTY(bool disclosure READ disclosure CONSTANT)
    Q_PROPERTY(bool playing READ playing CONSTANT)
public:
    // Runs on a tap; must call the completion once it is done.
    using Handler = std::function<void(std::function<void()> completion)>;

    CarListItem(QString text, QString detail, QObject *parent = nullptr)
        : QObject(parent), text_(std::move(text)), detail_(std::move(detail)) {}

    QString text() const { return text_; }
    QString detail() const { return detail_; }
    // "tile:<key>" (a letter tile), "symbol:<name>", "thumb:<artwork reference>", or empty.
    QString image() const { return image_; }
    void setImage(const QString &image) {
        if (image_ == image)
            return;
        image_ = image;
        emit imageChanged();
    }
    QString accessory() const { return accessory_; } // a symbol name or empty
    void setAccessory(const QString &symbol) { accessory_ = symbol; }
    bool disclosure() const { return disclosure_; }
    void setDisclosure(bool on) { disclosure_ = on; }
    bool playing() const { return playing_; }
    void setPlaying(bool on) { playing_ = on; }
    void setHandler(Handler handler) { handler_ = std::move(handler); }

    // A tap: the handler, or only the completion when there is none. `busy` while waiting for it.
    Q_INVOKABLE void select() {
        if (!handler_) {
            emit selected();
            return;
        }
        const Handler handler = handler_; // a copy runs: what it starts may set another handler
        // The completion may come after a wait, when a rebuilt list has let this row go.
        handler([self = QPointer<CarListItem>(this)] {
            if (self)
                emit self->selected();
        });
    }

signals:
    void imageChanged();
    // The handler called its completion.
    void selected();

private:
    QString text_, detail_, image_, accessory_;
    bool disclosure_ = false;
    bool playing_ = false;
    Handler handler_;
};
