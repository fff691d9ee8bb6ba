#include "support/TextFold.h"

#include <QString>

namespace sorv::textfold {

std::string folded(std::string_view text) {
    // Decomposing first turns an accented letter into its base letter and a combining mark.
    const QString decomposed = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))
                                   .normalized(QString::NormalizationForm_D);
    QString bare;
    bare.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (c.category() != QChar::Mark_NonSpacing && c.category() != QChar::Mark_Enclosing) {
            bare.append(c);
        }
    }
    return bare.toCaseFolded().normalized(QString::NormalizationForm_C).toStdString();
}

bool containsFolded(std::string_view text, std::string_view foldedNeedle) {
    if (foldedNeedle.empty()) {
        return true;
    }
    return folded(text).find(foldedNeedle) != std::string::npos;
}

} // namespace sorv::textfold
