#pragma once

#include <QWidget>

namespace sorv {

class OrbView;

// The shadow of an orb view, drawn beside it in the same parent and stacked just beneath it, over the
// larger area the shadow covers. Follows the view's place, size, stacking and visibility; the pointer
// passes through it.
class OrbShadowLayer : public QWidget {
    Q_OBJECT
public:
    explicit OrbShadowLayer(OrbView* orb);

    void follow();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    OrbView* orb_;
};

} // namespace sorv
