// The window icon and the package's icons: the logo's 64 px square, scaled whole to each side.

#include "app/appicon.h"

#include <QImage>
#include <QTest>

using namespace vantrel;

class AppIconTest : public QObject {
    Q_OBJECT
private slots:
    void isTheLogoScaledWhole_data();
    void isTheLogoScaledWhole();
    void windowIconHoldsTheLogoSquare();
};

void AppIconTest::isTheLogoScaledWhole_data()
{
    QTest::addColumn<int>("side");
    for (const int side : {16, 48, 64, 128, 256})
        QTest::addRow("%d px", side) << side;
}

void AppIconTest::isTheLogoScaledWhole()
{
    QFETCH(int, side);
    const QImage icon = app::iconPixmap(side).toImage();
    QCOMPARE(icon.size(), QSize(side, side));
    // The rounded body's corners stay (nearly, at 16 px the border blends in) clear and its
    // middle is filled: the whole square is there, neither cropped nor shrunk into a corner.
    QVERIFY(qAlpha(icon.pixel(0, 0)) < 32);
    QVERIFY(qAlpha(icon.pixel(side - 1, side - 1)) < 32);
    QCOMPARE(qAlpha(icon.pixel(side / 2, side / 4)), 255);

    const QImage square = ui::drawLogo(QSize(app::kLogoSquare, app::kLogoSquare)).toImage();
    const QImage expected =
        square.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QCOMPARE(icon.convertToFormat(QImage::Format_ARGB32),
             expected.convertToFormat(QImage::Format_ARGB32));
}

void AppIconTest::windowIconHoldsTheLogoSquare()
{
    const QIcon icon = app::appIcon();
    QCOMPARE(icon.availableSizes(), QList<QSize>{QSize(app::kLogoSquare, app::kLogoSquare)});
    QCOMPARE(icon.pixmap(app::kLogoSquare).toImage().convertToFormat(QImage::Format_ARGB32),
             app::iconPixmap(app::kLogoSquare).toImage().convertToFormat(QImage::Format_ARGB32));
}

QTEST_MAIN(AppIconTest)
#include "tst_appicon.moc"
