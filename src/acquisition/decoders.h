#pragma once

#include <QByteArrayView>
#include <QString>

#include <vector>

namespace vantrel {

// The display text-box arrays the decoders fill, by their window names.
enum class TextBox { Text10, Text9, Text11, Text44, Text45, Text7, Text8 };

struct BoxText {
    TextBox box;
    int index;
    QString text;
    friend bool operator==(const BoxText&, const BoxText&) = default;
};

// A page's new texts, in the order they are written.
using PageTexts = std::vector<BoxText>;

// `value` with `decimals` places after the point, at least one digit before it, a leading minus
// for a negative value. A value exactly halfway between two shown values goes to the even one;
// a negative value that shows as zero is written without its minus sign.
QString formatFixed(double value, int decimals);

// Each decoder takes a whole good reply (frame head included) that is at least as long as
// the reply table's layout length says, and returns the texts of its page's boxes.
PageTexts decodeBasicParameters(QByteArrayView reply);
// `phase` 0, 1, 2 for A, B, C: boxes Text7/Text8 from 30 x phase.
PageTexts decodeHarmonics(QByteArrayView reply, int phase);
PageTexts decodePhaseAHarmonics(QByteArrayView reply);
PageTexts decodePhaseBHarmonics(QByteArrayView reply);
PageTexts decodePhaseCHarmonics(QByteArrayView reply);
PageTexts decodeDistortion(QByteArrayView reply);
PageTexts decodeHarmonicPower(QByteArrayView reply);
PageTexts decodeEnergy(QByteArrayView reply);

} // namespace vantrel
