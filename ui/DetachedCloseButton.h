#pragma once

#include <QAbstractButton>

#include <functional>

namespace sorv {

// The round close button of the detached panel: an x in a small translucent disc. Runs its action once
// per press and keeps nothing else.
class DetachedCloseButton : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int diameter = 20;

    explicit DetachedCloseButton(std::function<void()> action, QWidget* parent = nullptr);

    QSize sizeHint() const override { return {diameter, diameter}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
};

} // namespace sorv
