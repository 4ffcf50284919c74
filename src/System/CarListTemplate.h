/*
 * Holds one list screen and owns its rows. A caller groups items into sections and hands them to
 * setSections, which replaces the old rows, refills the CarRows model and emits changed. Readers
 * get the same items nested, through sectionList, or flat, through rows. The title, tab image and
 * user info are fixed at construction; the empty texts and the sections can change later.
 */
#pragma once
// A car list: a title, sections of rows, the texts shown while it has no rows, and the id it lists.
// GUI thread.
#include "System/CarListItem.h"
#include "System/CarRows.h"
#include "System/CarTemplate.h"

#include <QList>
#include <QStringList>
#include <QVariantList>

// The items are plain pointers: a section frees nothing, and setSections makes the list their
// parent.
struct CarListSection {
    QString header; // empty: none
    QList<CarListItem *> items;
};

class CarListTemplate : public CarTemplate {
    Q_OBJECT
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString tabImage READ tabImage CONSTANT)
    Q_PROPERTY(QString userInfo READ userInfo CONSTANT)
    Q_PROPERTY(QStringList emptyTitles READ emptyTitles NOTIFY changed)
    Q_PROPERTY(QStringList emptySubtitles READ emptySubtitles NOTIFY changed)
    Q_PROPERTY(QVariantList sections READ sectionList NOTIFY changed)
    Q_PROPERTY(int rowCount READ rowCount NOTIFY changed)
    Q_PROPERTY(QAbstractItemModel *rows READ rows CONSTANT)
public:
    CarListTemplate(QString title, QString userInfo, QString tabImage = {}, QObject *parent = nullptr)
        : CarTemplate(parent), title_(std::move(title)), userInfo_(std::move(userInfo)),
          tabImage_(std::move(tabImage)) {}
    QString kind() const override { return QStringLiteral("list"); }

    QString title() const { return title_; }
    QString userInfo() const { return userInfo_; }
    QString tabImage() const { return tabImage_; }
    QStringList emptyTitles() const { return emptyTitles_; }
    QStringList emptySubtitles() const { return emptySubtitles_; }
    void setEmpty(const QStringList &titles, const QStringList &subtitles) {
        emptyTitles_ = titles;
        emptySubtitles_ = subtitles;
        emit changed();
    }
    const QList<CarListSection> &sections() const { return sections_; }
    // Takes the rows over; the old ones go.
    void setSections(QList<CarListSection> sections) {
        // deleteLater keeps the old items alive until the event loop runs again, which is needed
        // because rows_->reset below still disconnects from them.
        for (const CarListSection &s : sections_)
            for (CarListItem *item : s.items)
                item->deleteLater();
        sections_ = std::move(sections);
        for (const CarListSection &s : sections_)
            for (CarListItem *item : s.items)
                item->setParent(this);
        // The model is refilled before changed goes out, so whoever the signal wakes finds rows,
        // rowCount and sections in agreement.
        rows_->reset(sections_);
        emit changed();
    }
    QAbstractItemModel *rows() const { return rows_; }
    int rowCount() const {
        int n = 0;
        for (const CarListSection &s : sections_)
            n += int(s.items.size());
        return n;
    }
    // For the window: [{header, items: [CarListItem]}].
    QVariantList sectionList() const {
        QVariantList out;
        for (const CarListSection &s : sections_) {
            QVariantList items;
            for (CarListItem *item : s.items)
                items << QVariant::fromValue(static_cast<QObject *>(item));
            out << QVariantMap{{QStringLiteral("header"), s.header}, {QStringLiteral("items"), items}};
        }
        return out;
    }

signals:
    void changed();

private:
    // Never replaced, so the rows property can be CONSTANT: new contents arrive as a model reset.
    CarRows *rows_ = new CarRows(this);
    QString title_, userInfo_, tabImage_;
    QStringList emptyTitles_, emptySubtitles_;
    QList<CarListSection> sections_;
};
