#pragma once
// The response curve of an equaliser chain over 20 Hz ... 20 kHz: dB grid, the left (or both) curve, a
// right curve when a filter is one-sided, a dashed net-level curve for a negative preamp, one filter
// drawn on its own and numbered handles. The responses are computed on the shared 200-point table only
// when the chain or the highlighted filter changes. GUI thread (paint on the render thread's request).
#include "Dsp/EqFilter.h"

#include <QColor>
#include <QList>
#include <QQuickPaintedItem>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <optional>
#include <vector>

class EqCurve : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariant chain READ chainVariant WRITE setChainVariant NOTIFY changed)
    Q_PROPERTY(double preampDb READ preampDb WRITE setPreampDb NOTIFY changed)
    Q_PROPERTY(bool equaliserOn MEMBER on_ WRITE setOn NOTIFY changed)
    Q_PROPERTY(double range MEMBER range_ WRITE setRange NOTIFY changed)
    Q_PROPERTY(bool bandMarkers MEMBER bandMarkers_ WRITE setBandMarkers NOTIFY changed)
    Q_PROPERTY(QVariant nodes READ nodesVariant WRITE setNodesVariant NOTIFY changed)
    Q_PROPERTY(QVariant highlight READ highlightVariant WRITE setHighlightVariant NOTIFY changed)
    Q_PROPERTY(bool labels MEMBER labels_ WRITE setLabels NOTIFY changed)
    Q_PROPERTY(QColor accent MEMBER accent_ WRITE setAccent NOTIFY changed)
    Q_PROPERTY(QColor label MEMBER label_ WRITE setLabel NOTIFY changed)
    Q_PROPERTY(QColor label2 MEMBER label2_ WRITE setLabel2 NOTIFY changed)
    Q_PROPERTY(QColor label3 MEMBER label3_ WRITE setLabel3 NOTIFY changed)
    Q_PROPERTY(QColor separator MEMBER separator_ WRITE setSeparator NOTIFY changed)
    Q_PROPERTY(int computes READ computes NOTIFY changed)
    Q_PROPERTY(bool hasRight READ hasRight NOTIFY changed)
    Q_PROPERTY(bool dashed READ dashed NOTIFY changed)
public:
    explicit EqCurve(QQuickItem *parent = nullptr);

    QVariant chainVariant() const { return QVariant::fromValue(chain_); }
    void setChainVariant(const QVariant &v);
    void setChain(const QList<EqFilter> &chain);
    double preampDb() const { return preamp_; }
    void setPreampDb(double db);
    void setOn(bool on);
    void setRange(double r);
    void setBandMarkers(bool on);
    QVariant nodesVariant() const { return QVariant::fromValue(nodes_); }
    void setNodesVariant(const QVariant &v);
    void setNodes(const QList<EqFilter> &nodes);
    QVariant highlightVariant() const;
    void setHighlightVariant(const QVariant &v);
    void setHighlight(const std::optional<EqFilter> &f);
    void setLabels(bool on);
    void setAccent(const QColor &c);
    void setLabel(const QColor &c);
    void setLabel2(const QColor &c);
    void setLabel3(const QColor &c);
    void setSeparator(const QColor &c);

    // How often the responses were computed (tests: only on a change of their inputs).
    int computes() const { return computes_; }
    bool hasRight() const { return right_.has_value(); }
    // The net-level curve is drawn.
    bool dashed() const { return preamp_ < 0 && !highlight_; }
    const std::vector<double> &left() const { return left_; }
    // Handle centres, in node order, for the current size.
    Q_INVOKABLE QList<QPointF> handles() const;
    // Where the main curve's point j lies (not clamped to the edges).
    Q_INVOKABLE QPointF curvePoint(int j) const;

    void paint(QPainter *painter) override;

signals:
    void changed();

private:
    void recompute();
    void touch();

    QList<EqFilter> chain_, nodes_;
    std::optional<EqFilter> highlight_;
    double preamp_ = 0, range_ = 15;
    bool on_ = true, bandMarkers_ = false, labels_ = false;
    QColor accent_ = QColor(0xFA2D48), label_ = Qt::white, label2_ = Qt::gray, label3_ = Qt::darkGray,
           separator_ = QColor(84, 84, 88);
    std::vector<double> left_;
    std::optional<std::vector<double>> right_;
    std::optional<std::vector<double>> single_;
    int computes_ = 0;
};
