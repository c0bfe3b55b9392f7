// The small rules of the details window: the help page of a file's format, how an analysis
// error is classified, and the alert that says why no window opened.
#pragma once

#include <QString>
#include <QUrl>
#include <optional>

#include "foundation/ServiceError.h"

class QWidget;

namespace sda {

enum class ViewDetailsAnalysisErrorKind { accessDenied, fileNotFound, analysisFailed };

class ViewDetailsHelpLinkBuilder {
public:
    // The family of a lower-case extension: pdf, pptx, docx, xlsx, or the extension itself.
    static QString family(const QString& extension);
    static std::optional<QUrl> helpURL(const std::optional<QString>& filePath);
};

class ViewDetailsAnalysisErrorClassifier {
public:
    static bool isFileNotFoundLike(const sldcfoundation::ServiceError& error);
    static bool isAccessDeniedLike(const sldcfoundation::ServiceError& error);
    static ViewDetailsAnalysisErrorKind classify(const std::optional<sldcfoundation::ServiceError>& error);
};

class ViewDetailsAnalysisAlert {
public:
    static void present(ViewDetailsAnalysisErrorKind kind, QWidget* parent = nullptr);
};

} // namespace sda
