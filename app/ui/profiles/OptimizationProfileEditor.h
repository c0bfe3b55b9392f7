// The sheet in which the user creates, duplicates or edits one optimisation profile: its name
// and, on five tabs, the settings of its sub-profiles. It edits a working copy and hands it on
// only when its validator accepts it.
#pragma once

#include <QDialog>
#include <array>
#include <optional>

#include "foundation/ServiceError.h"
#include "settings/OptimizationProfile.h"
#include "settings/ProfilesService.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;

namespace sda {

class OptimizationProfileEditor;

class OptimizationProfileEditorDelegate {
public:
    virtual ~OptimizationProfileEditorDelegate() = default;
    virtual void profileEditorFinished(OptimizationProfileEditor* editor, bool cancelled) = 0;
};

// Judges names while they are typed and the finished profile on OK.
class OptimizationProfileValidator {
public:
    virtual ~OptimizationProfileValidator() = default;
    virtual std::optional<sldcfoundation::ServiceError>
    validateEditedProfile(const OptimizationProfile& edited, const OptimizationProfile* original) const = 0;
    virtual bool profileWithNameCanBeStored(const QString& name) const = 0;
};

// The shared profiles service as the editor's validator.
class ProfilesServiceValidator : public OptimizationProfileValidator {
public:
    explicit ProfilesServiceValidator(const ProfilesService& service) : m_service(service) { }
    std::optional<sldcfoundation::ServiceError>
    validateEditedProfile(const OptimizationProfile& edited, const OptimizationProfile* original) const override
    {
        return m_service.validateEditedProfile(edited, original);
    }
    bool profileWithNameCanBeStored(const QString& name) const override
    {
        return m_service.profileWithNameCanBeStored(name);
    }

private:
    const ProfilesService& m_service;
};

class OptimizationProfileEditor : public QDialog {
    Q_OBJECT
public:
    enum Mode { EditMode = 0, CreateMode = 1 };
    // Formats in the order of the tabs.
    enum Format { PDF = 0, PPT, Word, Excel, JPEG, FormatCount };

    explicit OptimizationProfileEditor(QWidget* parent = nullptr);
    ~OptimizationProfileEditor() override;

    void setMode(int mode) { m_mode = mode; }
    int mode() const { return m_mode; }
    void setDelegate(OptimizationProfileEditorDelegate* delegate) { m_delegate = delegate; }
    OptimizationProfileEditorDelegate* delegate() const { return m_delegate; }
    void setProfileValidator(std::shared_ptr<OptimizationProfileValidator> validator)
    {
        m_validator = std::move(validator);
    }
    // Keeps a working copy and the given profile as the original; selects the first tab.
    void setProfile(const OptimizationProfile& profile);
    const OptimizationProfile& profile() const { return m_profile; }
    const std::optional<OptimizationProfile>& orginalProfile() const { return m_originalProfile; }

    void okButtonClicked();
    void cancelButtonClicked();
    void helpButtonClicked();
    void updateGUI();

    // The process-wide last custom size shared by all tabs.
    static uint64_t lastCustomWidth();
    static uint64_t lastCustomHeight();
    static void setLastCustomSize(uint64_t width, uint64_t height);
    // A typed size as the custom fields keep it: not a number is the least size.
    static uint64_t clampedCustomSize(const QString& text);
    static const char* formatPrefix(Format format);

    // Controls by their outlet names ("pdfResizeImagesForDisplayCheckbox", ...).
    QLineEdit* nameTextField() const { return m_nameTextField; }
    QPushButton* okButton() const { return m_okButton; }
    QPushButton* cancelButton() const { return m_cancelButton; }
    QTabWidget* tabView() const { return m_tabView; }

protected:
    void reject() override; // Escape is Cancel

private:
    struct Section {
        QSpinBox* quality = nullptr;
        QCheckBox* resize = nullptr;
        QComboBox* resolution = nullptr;
        QLineEdit* customWidth = nullptr;
        QLineEdit* customHeight = nullptr;
        QLabel* resolutionLabel = nullptr;
        QLabel* widthLabel = nullptr;
        QLabel* heightLabel = nullptr;
        QLabel* qualityLabel = nullptr;
        std::vector<std::pair<QCheckBox*, bool FileTypeOptimizationProfile::*>> boxes;
    };

    FileTypeOptimizationProfile& subProfile(Format format);
    void buildSection(Format format);
    void updateSection(Format format);
    void updateCustomFields(Format format);
    void resolutionChosen(Format format);
    void customSizeEdited(Format format, bool width);
    void nameEdited();
    void clearFirstResponder();

    int m_mode = CreateMode;
    OptimizationProfile m_profile;
    std::optional<OptimizationProfile> m_originalProfile;
    OptimizationProfileEditorDelegate* m_delegate = nullptr;
    std::shared_ptr<OptimizationProfileValidator> m_validator;
    bool m_updating = false;

    QLabel* m_nameLabel = nullptr;
    QLineEdit* m_nameTextField = nullptr;
    QTabWidget* m_tabView = nullptr;
    QPushButton* m_okButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QPushButton* m_helpButton = nullptr;
    std::array<Section, FormatCount> m_sections;
};

} // namespace sda
