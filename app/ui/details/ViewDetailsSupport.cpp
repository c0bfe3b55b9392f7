/*
 * Decides three things for the details window: which help page fits a file, what kind of failure
 * an analysis error is, and which alert tells the user about it. The help link depends only on the
 * path's extension. An error goes through the classifier to one of three kinds, and the alert
 * turns that kind into its text. Nothing here keeps state between calls.
 */
#include "ui/details/ViewDetailsSupport.h"

#include <QFileInfo>
#include <QSet>
#include <cerrno>

#include "ui/help/HelpLinks.h"
#include "ui/help/LocalizedText.h"
#include "alerts/AlertPresenter.h"

namespace sda {

namespace {

using sldcfoundation::ServiceError;

const char* const kCocoaDomain = "NSCocoaErrorDomain";

// The domain must match as well as the code, because codes repeat between domains: 4 counts as not
// found in the Cocoa domain but as access denied in the service domain.
bool is(const ServiceError& error, const char* domain, int code)
{
    return error.domain == domain && error.code == code;
}

// The error and the system error under it, as the chain of underlying errors.
template <typename Test>
bool anyInChain(const ServiceError& error, Test test)
{
    if (test(error))
        return true;
    // Zero means there is no system error underneath. Otherwise a bare error with only domain and
    // code is built, so a test may rely on those two fields alone. The chain is one level deep.
    if (error.underlyingPOSIXError != 0) {
        ServiceError underlying;
        underlying.domain = sldcfoundation::kPOSIXErrorDomain;
        underlying.code = error.underlyingPOSIXError;
        return test(underlying);
    }
    return false;
}

} // namespace

QString ViewDetailsHelpLinkBuilder::family(const QString& extension)
{
    static const QSet<QString> powerPoint{"pptx", "pptm", "ppt", "ppsx", "ppsm", "pps", "potx", "potm", "pot"};
    static const QSet<QString> word{"docx", "docm", "dotx", "dotm"};
    static const QSet<QString> excel{"xlsx", "xlsm", "xltx", "xltm", "xlam"};
    if (extension == QLatin1String("pdf"))
        return extension;
    if (powerPoint.contains(extension))
        return "pptx";
    if (word.contains(extension))
        return "docx";
    if (excel.contains(extension))
        return "xlsx";
    // An extension in none of the sets comes back unchanged, so "doc" gives "doc" while "ppt"
    // gives "pptx".
    return extension;
}

std::optional<QUrl> ViewDetailsHelpLinkBuilder::helpURL(const std::optional<QString>& filePath)
{
    if (!filePath)
        return std::nullopt;
    // The sets in family() hold lower-case entries, so "Report.PPTM" becomes "pptm" here and the
    // link ends in "ftb-pptx".
    const QString extension = QFileInfo(*filePath).suffix().toLower();
    if (extension.isEmpty())
        return std::nullopt;
    const QString base = LocalizedText::text("HelpPageLink", "ResultView", HelpLinks::helpSiteBaseURL() + "/");
    const QUrl url(base + "ftb-" + family(extension), QUrl::StrictMode);
    // A base text without a scheme would give a relative URL that cannot be opened, so it counts
    // as no link.
    if (!url.isValid() || url.scheme().isEmpty())
        return std::nullopt;
    return url;
}

bool ViewDetailsAnalysisErrorClassifier::isFileNotFoundLike(const ServiceError& error)
{
    return anyInChain(error, [](const ServiceError& e) {
        return is(e, kCocoaDomain, 4) || is(e, sldcfoundation::kPOSIXErrorDomain, ENOENT);
    });
}

bool ViewDetailsAnalysisErrorClassifier::isAccessDeniedLike(const ServiceError& error)
{
    return anyInChain(error, [](const ServiceError& e) {
        return is(e, sldcfoundation::kServiceErrorDomain, 4) || is(e, sldcfoundation::kServiceErrorDomain, 43) ||
               is(e, sldcfoundation::kPOSIXErrorDomain, EACCES) || is(e, sldcfoundation::kPOSIXErrorDomain, EBUSY) ||
               is(e, kCocoaDomain, 257);
    });
}

ViewDetailsAnalysisErrorKind ViewDetailsAnalysisErrorClassifier::classify(const std::optional<ServiceError>& error)
{
    if (!error)
        return ViewDetailsAnalysisErrorKind::analysisFailed;
    // The order decides when both tests match: service code 4 over ENOENT is reported as
    // fileNotFound.
    if (isFileNotFoundLike(*error))
        return ViewDetailsAnalysisErrorKind::fileNotFound;
    if (isAccessDeniedLike(*error))
        return ViewDetailsAnalysisErrorKind::accessDenied;
    return ViewDetailsAnalysisErrorKind::analysisFailed;
}

void ViewDetailsAnalysisAlert::present(ViewDetailsAnalysisErrorKind kind, QWidget* parent)
{
    AlertSpec alert;
    alert.style = AlertSpec::Warning;
    alert.message = LocalizedText::text("AnalysisErrorHeading");
    switch (kind) {
    case ViewDetailsAnalysisErrorKind::accessDenied:
        alert.informative = LocalizedText::text("AnalysisError_AccessDenied");
        break;
    case ViewDetailsAnalysisErrorKind::fileNotFound:
        alert.informative = LocalizedText::text("AnalysisError_FileNotFound");
        break;
    case ViewDetailsAnalysisErrorKind::analysisFailed:
        alert.informative = LocalizedText::text("AnalysisError_AnalysisFailed");
        break;
    }
    alert.buttons << LocalizedText::text("OK");
    AlertPresenter::current().runModal(alert, parent);
}

} // namespace sda
