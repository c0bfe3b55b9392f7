<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en">
<context>
    <name>AboutWindow</name>
    <message>
        <source>About Slimdoc Davodid</source>
        <translation>About Slimdoc Davodid</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>ShowLicense</source>
        <translation>Licence Agreement…</translation>
    </message>
    <message>
        <source>kViewLegalNoticesLink</source>
        <translation>Legal notices</translation>
    </message>
</context>
<context>
    <name>ApplicationDelegate</name>
    <message>
        <source>Language settings will be applied after restarting. Do you want to restart application now?</source>
        <translation>Language settings will be applied after restarting. Do you want to restart application now?</translation>
    </message>
    <message>
        <source>NO</source>
        <translation>No</translation>
    </message>
    <message>
        <source>YES</source>
        <translation>Yes</translation>
    </message>
</context>
<context>
    <name>CreateOptimizedCopyWindow</name>
    <message>
        <source>%1 files: %2 and others</source>
        <translation>%1 files: %2 and others</translation>
    </message>
    <message>
        <source>Backup and replace original</source>
        <translation>Backup and replace original</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Choose folder...</source>
        <translation>Choose folder...</translation>
    </message>
    <message>
        <source>Create backup in:</source>
        <translation>Create backup in:</translation>
    </message>
    <message>
        <source>Create copy in:</source>
        <translation>Create copy in:</translation>
    </message>
    <message>
        <source>Create optimized copy</source>
        <translation>Create optimized copy</translation>
    </message>
    <message>
        <source>Optimization profile:</source>
        <translation>Optimization profile:</translation>
    </message>
    <message>
        <source>Optimize</source>
        <translation>Optimize</translation>
    </message>
    <message>
        <source>Replace original</source>
        <translation>Replace original</translation>
    </message>
    <message>
        <source>Same folder as original</source>
        <translation>Same folder as original</translation>
    </message>
</context>
<context>
    <name>DestinationCollisionsAlert</name>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Keep both</source>
        <translation>Keep both</translation>
    </message>
    <message>
        <source>Replace</source>
        <translation>Replace</translation>
    </message>
    <message>
        <source>Skip</source>
        <translation>Skip</translation>
    </message>
</context>
<context>
    <name>InputFilesView</name>
    <message>
        <source>A file was not added</source>
        <translation>A file was not added</translation>
    </message>
    <message>
        <source>Drop files here or click + to add them</source>
        <translation>Drop files here or click + to add them</translation>
    </message>
    <message>
        <source>Its content is not of the type its name says:</source>
        <translation>Its content is not of the type its name says:</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>Some files were not added</source>
        <translation>Some files were not added</translation>
    </message>
    <message>
        <source>Their content is not of the type their names say:</source>
        <translation>Their content is not of the type their names say:</translation>
    </message>
    <message>
        <source>and %1 more</source>
        <translation>and %1 more</translation>
    </message>
</context>
<context>
    <name>InputFilesViewController</name>
    <message>
        <source>Add</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>Add files</source>
        <translation>Add files</translation>
    </message>
    <message>
        <source>Context menu Open</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>Context menu Remove</source>
        <translation>Remove</translation>
    </message>
    <message>
        <source>Context menu Show in folder</source>
        <translation>Show in folder</translation>
    </message>
    <message>
        <source>File Not Opened</source>
        <translation>File Not Opened</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>Supported files</source>
        <translation>Supported files</translation>
    </message>
    <message>
        <source>The file could not be opened.</source>
        <translation>The file could not be opened.</translation>
    </message>
</context>
<context>
    <name>Localizable</name>
    <message>
        <source>?</source>
        <translation>?</translation>
    </message>
    <message>
        <source>Add text to backup filenames:</source>
        <translation>Add text to backup filenames:</translation>
    </message>
    <message>
        <source>Add text to optimized copies:</source>
        <translation>Add text to optimized copies:</translation>
    </message>
    <message>
        <source>After name</source>
        <translation>After name</translation>
    </message>
    <message>
        <source>AllowJPEGCompression</source>
        <translation>Convert pictures to JPEG where smaller</translation>
    </message>
    <message>
        <source>AllowRemoveEmbeddedChartData</source>
        <translation>Remove the workbooks embedded in charts</translation>
    </message>
    <message>
        <source>AnalysisErrorHeading</source>
        <translation>The file could not be analysed</translation>
    </message>
    <message>
        <source>AnalysisError_AccessDenied</source>
        <translation>The file cannot be read. It may be open in another application, or you may not have permission to read it.</translation>
    </message>
    <message>
        <source>AnalysisError_AnalysisFailed</source>
        <translation>The file could not be analysed.</translation>
    </message>
    <message>
        <source>AnalysisError_FileNotFound</source>
        <translation>The file is no longer on disk.</translation>
    </message>
    <message>
        <source>Are you sure you want to permanently replace these files?</source>
        <translation>Are you sure you want to permanently replace these files?</translation>
    </message>
    <message>
        <source>Back</source>
        <translation>Back</translation>
    </message>
    <message>
        <source>Balanced Compression</source>
        <translation>Balanced Compression</translation>
    </message>
    <message>
        <source>Before name</source>
        <translation>Before name</translation>
    </message>
    <message>
        <source>CHECK_FOR_UPDATES_LINK</source>
        <translation>https://updates.slimdoc-davodid.invalid/check</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Choose folder...</source>
        <translation>Choose folder...</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>CopyToolTip</source>
        <translation>Copy the details as text</translation>
    </message>
    <message>
        <source>CountFormat</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>DataKey_3dObjects</source>
        <translation>3D objects</translation>
    </message>
    <message>
        <source>DataKey_AV1</source>
        <translation>AVIF</translation>
    </message>
    <message>
        <source>DataKey_BMP</source>
        <translation>BMP</translation>
    </message>
    <message>
        <source>DataKey_EMF</source>
        <translation>EMF</translation>
    </message>
    <message>
        <source>DataKey_FPX</source>
        <translation>FlashPix</translation>
    </message>
    <message>
        <source>DataKey_GIF</source>
        <translation>GIF</translation>
    </message>
    <message>
        <source>DataKey_HEIF</source>
        <translation>HEIF</translation>
    </message>
    <message>
        <source>DataKey_ICO</source>
        <translation>ICO</translation>
    </message>
    <message>
        <source>DataKey_JPEG</source>
        <translation>JPEG</translation>
    </message>
    <message>
        <source>DataKey_JPEG2000</source>
        <translation>JPEG 2000</translation>
    </message>
    <message>
        <source>DataKey_PNG</source>
        <translation>PNG</translation>
    </message>
    <message>
        <source>DataKey_SVG</source>
        <translation>SVG</translation>
    </message>
    <message>
        <source>DataKey_TIFF</source>
        <translation>TIFF</translation>
    </message>
    <message>
        <source>DataKey_WDP</source>
        <translation>JPEG XR</translation>
    </message>
    <message>
        <source>DataKey_WEBP</source>
        <translation>WebP</translation>
    </message>
    <message>
        <source>DataKey_WMF</source>
        <translation>WMF</translation>
    </message>
    <message>
        <source>DataKey_audio</source>
        <translation>Audio</translation>
    </message>
    <message>
        <source>DataKey_contentStreams</source>
        <translation>Page contents</translation>
    </message>
    <message>
        <source>DataKey_drawings</source>
        <translation>Drawings</translation>
    </message>
    <message>
        <source>DataKey_embeddedObjects</source>
        <translation>Embedded objects</translation>
    </message>
    <message>
        <source>DataKey_fonts</source>
        <translation>Fonts</translation>
    </message>
    <message>
        <source>DataKey_images</source>
        <translation>Pictures</translation>
    </message>
    <message>
        <source>DataKey_linkedSpreadsheets</source>
        <translation>Linked spreadsheets</translation>
    </message>
    <message>
        <source>DataKey_mainDocument</source>
        <translation>Document text</translation>
    </message>
    <message>
        <source>DataKey_other</source>
        <translation>Other</translation>
    </message>
    <message>
        <source>DataKey_pageCount</source>
        <translation>Pages</translation>
    </message>
    <message>
        <source>DataKey_pageSize</source>
        <translation>Page size</translation>
    </message>
    <message>
        <source>DataKey_pivotCache</source>
        <translation>Pivot table caches</translation>
    </message>
    <message>
        <source>DataKey_sizePerPage</source>
        <translation>Size per page</translation>
    </message>
    <message>
        <source>DataKey_slides</source>
        <translation>Slides</translation>
    </message>
    <message>
        <source>DataKey_thumbnail</source>
        <translation>Thumbnail</translation>
    </message>
    <message>
        <source>DataKey_total</source>
        <translation>Total</translation>
    </message>
    <message>
        <source>DataKey_video</source>
        <translation>Video</translation>
    </message>
    <message>
        <source>DataKey_worksheets</source>
        <translation>Worksheets</translation>
    </message>
    <message>
        <source>DataKey_xml</source>
        <translation>Document structure</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>Delete cropped areas of pictures</source>
        <translation>Delete cropped areas of pictures</translation>
    </message>
    <message>
        <source>Delete private application data</source>
        <translation>Delete private application data</translation>
    </message>
    <message>
        <source>DimensionsInches</source>
        <translation>%1 × %2 in</translation>
    </message>
    <message>
        <source>DimensionsMillimetres</source>
        <translation>%1 × %2 mm</translation>
    </message>
    <message>
        <source>Do not show this warning again</source>
        <translation>Do not show this warning again</translation>
    </message>
    <message>
        <source>Duplicate</source>
        <translation>Duplicate</translation>
    </message>
    <message>
        <source>Edit Optimize Profile</source>
        <translation>Edit Optimize Profile</translation>
    </message>
    <message>
        <source>Edit...</source>
        <translation>Edit...</translation>
    </message>
    <message>
        <source>Finder</source>
        <translation>File manager</translation>
    </message>
    <message>
        <source>Flatten embedded objects</source>
        <translation>Flatten embedded objects</translation>
    </message>
    <message>
        <source>General</source>
        <translation>General</translation>
    </message>
    <message>
        <source>HELP_CONTACT_SUPPORT</source>
        <translation>contact-support</translation>
    </message>
    <message>
        <source>HELP_ERRORS</source>
        <translation>errors</translation>
    </message>
    <message>
        <source>HELP_EXPLORER_WORKFLOW</source>
        <translation>file-manager</translation>
    </message>
    <message>
        <source>HELP_MANAGE_PROFILES</source>
        <translation>/help/manage-profiles</translation>
    </message>
    <message>
        <source>HELP_MENU_LINK</source>
        <translation>help</translation>
    </message>
    <message>
        <source>HELP_ORVALE_LINK</source>
        <translation>/legal</translation>
    </message>
    <message>
        <source>HELP_REPLACE_ORIGINALS</source>
        <translation>replace-originals</translation>
    </message>
    <message>
        <source>HELP_RESULTS_LINK</source>
        <translation>results</translation>
    </message>
    <message>
        <source>HELP_SETTINGS_PREFERENCES</source>
        <translation>/help/preferences</translation>
    </message>
    <message>
        <source>HELP_SETTINGS_PROFILES</source>
        <translation>/help/profile-editor</translation>
    </message>
    <message>
        <source>HeadingContentType</source>
        <translation>Content</translation>
    </message>
    <message>
        <source>HeadingProperties</source>
        <translation>Properties</translation>
    </message>
    <message>
        <source>HeadingSize</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>HeadingValue</source>
        <translation>Value</translation>
    </message>
    <message>
        <source>Height</source>
        <translation>Height</translation>
    </message>
    <message>
        <source>HelpLinkText</source>
        <translation>How to make files of this kind smaller</translation>
    </message>
    <message>
        <source>IDS_TOOLTIP_VIEWDETAILS</source>
        <translation>View details</translation>
    </message>
    <message>
        <source>JPEG quality:</source>
        <translation>JPEG quality:</translation>
    </message>
    <message>
        <source>Keep original filenames when saving files to a new folder</source>
        <translation>Keep original filenames when saving files to a new folder</translation>
    </message>
    <message>
        <source>MaintainCompatibilityWord2007</source>
        <translation>Keep compatible with Word 2007</translation>
    </message>
    <message>
        <source>Manage Profiles</source>
        <translation>Manage Profiles</translation>
    </message>
    <message>
        <source>Name:</source>
        <translation>Name:</translation>
    </message>
    <message>
        <source>New Optimize Profile</source>
        <translation>New Optimize Profile</translation>
    </message>
    <message>
        <source>New optimize profile...</source>
        <translation>New optimize profile...</translation>
    </message>
    <message>
        <source>New...</source>
        <translation>New...</translation>
    </message>
    <message>
        <source>No</source>
        <translation>No</translation>
    </message>
    <message>
        <source>No updates available at this time</source>
        <translation>No updates available at this time</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Optimize images on slide masters</source>
        <translation>Optimize images on slide masters</translation>
    </message>
    <message>
        <source>Preferences</source>
        <translation>Preferences</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Quit</translation>
    </message>
    <message>
        <source>ReducePNGColorDepth</source>
        <translation>Reduce the color depth of PNG pictures</translation>
    </message>
    <message>
        <source>Remove EXIF data</source>
        <translation>Remove EXIF data</translation>
    </message>
    <message>
        <source>Replace Original Files</source>
        <translation>Replace Original Files</translation>
    </message>
    <message>
        <source>Resize images for display at:</source>
        <translation>Resize images for display at:</translation>
    </message>
    <message>
        <source>Resolution</source>
        <translation>Resolution</translation>
    </message>
    <message>
        <source>Same folder as original</source>
        <translation>Same folder as original</translation>
    </message>
    <message>
        <source>Save optimized file with current date and time</source>
        <translation>Save optimized file with current date and time</translation>
    </message>
    <message>
        <source>Slimdoc Progress Menu</source>
        <translation>Slimdoc Davodid</translation>
    </message>
    <message>
        <source>Subset embedded fonts</source>
        <translation>Subset embedded fonts</translation>
    </message>
    <message>
        <source>There was a problem when checking for updates</source>
        <translation>There was a problem when checking for updates</translation>
    </message>
    <message>
        <source>UseSettingsWithFinder</source>
        <translation>Use this profile for commands from the file manager:</translation>
    </message>
    <message>
        <source>WarnReplacingCheckbox</source>
        <translation>Do not warn before replacing original files</translation>
    </message>
    <message>
        <source>What&apos;s the risk?</source>
        <translation>What&apos;s the risk?</translation>
    </message>
    <message>
        <source>Width</source>
        <translation>Width</translation>
    </message>
    <message>
        <source>WindowTitle</source>
        <translation>Details</translation>
    </message>
    <message>
        <source>Yes</source>
        <translation>Yes</translation>
    </message>
    <message>
        <source>Your original files will not be available after optimization. Please check that you have copies of the original files elsewhere if you need them. Do you want to continue?</source>
        <translation>Your original files will not be available after optimization. Please check that you have copies of the original files elsewhere if you need them. Do you want to continue?</translation>
    </message>
</context>
<context>
    <name>MainMenu</name>
    <message>
        <source>&amp;About Slimdoc Davodid</source>
        <translation>&amp;About Slimdoc Davodid</translation>
    </message>
    <message>
        <source>&amp;Add Files...</source>
        <translation>&amp;Add Files...</translation>
    </message>
    <message>
        <source>&amp;Close Window</source>
        <translation>&amp;Close Window</translation>
    </message>
    <message>
        <source>&amp;Contact Support</source>
        <translation>&amp;Contact Support</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;File</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <source>&amp;Language</source>
        <translation>&amp;Language</translation>
    </message>
    <message>
        <source>&amp;Manage Profiles...</source>
        <translation>&amp;Manage Profiles...</translation>
    </message>
    <message>
        <source>&amp;Quit</source>
        <translation>&amp;Quit</translation>
    </message>
    <message>
        <source>&amp;Settings</source>
        <translation>&amp;Settings</translation>
    </message>
    <message>
        <source>Check for &amp;Updates...</source>
        <translation>Check for &amp;Updates...</translation>
    </message>
    <message>
        <source>File &amp;Preferences...</source>
        <translation>File &amp;Preferences...</translation>
    </message>
    <message>
        <source>Slimdoc Davodid &amp;Help</source>
        <translation>Slimdoc Davodid &amp;Help</translation>
    </message>
    <message>
        <source>View &amp;Details</source>
        <translation>View &amp;Details</translation>
    </message>
</context>
<context>
    <name>MainView</name>
    <message>
        <source>&amp;Profile:</source>
        <translation>&amp;Profile:</translation>
    </message>
    <message>
        <source>Add files</source>
        <translation>Add files</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Choose folder</source>
        <translation>Choose folder</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>Continue</translation>
    </message>
    <message>
        <source>Edit...</source>
        <translation>Edit...</translation>
    </message>
    <message>
        <source>F&amp;older:</source>
        <translation>F&amp;older:</translation>
    </message>
    <message>
        <source>FilesCountLimitInformative</source>
        <translation>For stability, Slimdoc Davodid is limited to 10000 files per run.</translation>
    </message>
    <message>
        <source>Make optimized copies</source>
        <translation>Make optimized copies</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>Optimize</source>
        <translation>Optimize</translation>
    </message>
    <message>
        <source>Remove</source>
        <translation>Remove</translation>
    </message>
    <message>
        <source>Replace originals without backups</source>
        <translation>Replace originals without backups</translation>
    </message>
    <message>
        <source>Replace originals, keep backups</source>
        <translation>Replace originals, keep backups</translation>
    </message>
    <message>
        <source>S&amp;ave:</source>
        <translation>S&amp;ave:</translation>
    </message>
    <message>
        <source>Select all</source>
        <translation>Select all</translation>
    </message>
    <message>
        <source>Show in folder</source>
        <translation>Show in folder</translation>
    </message>
    <message>
        <source>Trying to add too many files</source>
        <translation>Trying to add too many files</translation>
    </message>
</context>
<context>
    <name>MainWindowController</name>
    <message>
        <source>Can&apos;t handle file(s). Optimization process already running.</source>
        <translation>Can&apos;t handle file(s). Optimization process already running.</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>The folder you selected does not exist: </source>
        <translation>The folder you selected does not exist: </translation>
    </message>
    <message>
        <source>Would you like to remove this folder from the list?</source>
        <translation>Would you like to remove this folder from the list?</translation>
    </message>
</context>
<context>
    <name>OptimizationWindow</name>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Continue</source>
        <translation>Continue</translation>
    </message>
    <message>
        <source>FilesCountLimitInformative</source>
        <translation>For stability, Slimdoc Davodid is limited to 10000 files per run.</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Optimizing</source>
        <translation>Optimizing</translation>
    </message>
    <message>
        <source>Optimizing file %1 of %2</source>
        <translation>Optimizing file %1 of %2</translation>
    </message>
    <message>
        <source>Trying to add too many files</source>
        <translation>Trying to add too many files</translation>
    </message>
</context>
<context>
    <name>OutputFileStatus</name>
    <message>
        <source>Backup file cannot be created (in use).</source>
        <translation>Backup file cannot be created (in use).</translation>
    </message>
    <message>
        <source>Cannot read original file (access denied).</source>
        <translation>Cannot read original file (access denied).</translation>
    </message>
    <message>
        <source>Cannot read original file (file doesn&apos;t exist).</source>
        <translation>Cannot read original file (file doesn&apos;t exist).</translation>
    </message>
    <message>
        <source>Cannot read original file (file is open in another program).</source>
        <translation>Cannot read original file (file is open in another program).</translation>
    </message>
    <message>
        <source>Cannot read original file (folder doesn&apos;t exist).</source>
        <translation>Cannot read original file (folder doesn&apos;t exist).</translation>
    </message>
    <message>
        <source>Cannot replace original file (access denied).</source>
        <translation>Cannot replace original file (access denied).</translation>
    </message>
    <message>
        <source>Cannot replace original file (file is open in another program).</source>
        <translation>Cannot replace original file (file is open in another program).</translation>
    </message>
    <message>
        <source>Cannot replace original file (folder doesn&apos;t exist).</source>
        <translation>Cannot replace original file (folder doesn&apos;t exist).</translation>
    </message>
    <message>
        <source>Cannot write backup file (access denied).</source>
        <translation>Cannot write backup file (access denied).</translation>
    </message>
    <message>
        <source>Cannot write backup file (file already exist).</source>
        <translation>Cannot write backup file (file already exist).</translation>
    </message>
    <message>
        <source>Cannot write backup file (file is open in another program).</source>
        <translation>Cannot write backup file (file is open in another program).</translation>
    </message>
    <message>
        <source>Cannot write backup file (folder doesn&apos;t exist).</source>
        <translation>Cannot write backup file (folder doesn&apos;t exist).</translation>
    </message>
    <message>
        <source>Cannot write optimized file (access denied).</source>
        <translation>Cannot write optimized file (access denied).</translation>
    </message>
    <message>
        <source>Cannot write optimized file (file already exist).</source>
        <translation>Cannot write optimized file (file already exist).</translation>
    </message>
    <message>
        <source>Cannot write optimized file (file is open in another program).</source>
        <translation>Cannot write optimized file (file is open in another program).</translation>
    </message>
    <message>
        <source>Cannot write optimized file (folder doesn&apos;t exist).</source>
        <translation>Cannot write optimized file (folder doesn&apos;t exist).</translation>
    </message>
    <message>
        <source>Digitally signed file.</source>
        <translation>Digitally signed file.</translation>
    </message>
    <message>
        <source>Error code [%1]. Error message [%2].</source>
        <translation>Error code [%1]. Error message [%2].</translation>
    </message>
    <message>
        <source>File already optimized by Slimdoc.</source>
        <translation>File already optimized by Slimdoc.</translation>
    </message>
    <message>
        <source>File created by an unsupported application</source>
        <translation>File created by an unsupported application</translation>
    </message>
    <message>
        <source>File feature unsupported (resave file and try again).</source>
        <translation>File feature unsupported (resave file and try again).</translation>
    </message>
    <message>
        <source>File not reduced (No content to optimize).</source>
        <translation>File not reduced (No content to optimize).</translation>
    </message>
    <message>
        <source>File type not supported (PDF portfolio).</source>
        <translation>File type not supported (PDF portfolio).</translation>
    </message>
    <message>
        <source>File type not supported.</source>
        <translation>File type not supported.</translation>
    </message>
    <message>
        <source>File version not supported (too old).</source>
        <translation>File version not supported (too old).</translation>
    </message>
    <message>
        <source>File version not yet supported (file too new).</source>
        <translation>File version not yet supported (file too new).</translation>
    </message>
    <message>
        <source>Find out why</source>
        <translation>Find out why</translation>
    </message>
    <message>
        <source>Insufficient disk space to save file.</source>
        <translation>Insufficient disk space to save file.</translation>
    </message>
    <message>
        <source>Internal error, click to view details</source>
        <translation>Internal error, click to view details</translation>
    </message>
    <message>
        <source>Optimization cancelled.</source>
        <translation>Optimization cancelled.</translation>
    </message>
    <message>
        <source>Optimized file not created (in use).</source>
        <translation>Optimized file not created (in use).</translation>
    </message>
    <message>
        <source>PDF library exception. Error code [%1]. Error message [%2].</source>
        <translation>PDF library exception. Error code [%1]. Error message [%2].</translation>
    </message>
    <message>
        <source>Password protected or encrypted file.</source>
        <translation>Password protected or encrypted file.</translation>
    </message>
    <message>
        <source>TIFF file contains unsupported tags</source>
        <translation>TIFF file contains unsupported tags</translation>
    </message>
    <message>
        <source>TIFF file is already compressed</source>
        <translation>TIFF file is already compressed</translation>
    </message>
    <message>
        <source>Unable to create PDF file (open failed).</source>
        <translation>Unable to create PDF file (open failed).</translation>
    </message>
    <message>
        <source>Unable to create PDF file (save failed).</source>
        <translation>Unable to create PDF file (save failed).</translation>
    </message>
    <message>
        <source>Unable to save optimized file in folder. Error code [%1]. Error message [%2].</source>
        <translation>Unable to save optimized file in folder. Error code [%1]. Error message [%2].</translation>
    </message>
    <message>
        <source>Unable to save original file in backup folder. Error code [%1]. Error message [%2].</source>
        <translation>Unable to save original file in backup folder. Error code [%1]. Error message [%2].</translation>
    </message>
    <message>
        <source>Unable to tag the file.</source>
        <translation>Unable to tag the file.</translation>
    </message>
    <message>
        <source>Unexpected exception.</source>
        <translation>Unexpected exception.</translation>
    </message>
</context>
<context>
    <name>OutputFilesView</name>
    <message>
        <source>%</source>
        <translation>%</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>Optimized</source>
        <translation>Optimized</translation>
    </message>
    <message>
        <source>Size</source>
        <translation>Size</translation>
    </message>
</context>
<context>
    <name>OutputFilesViewController</name>
    <message>
        <source>Click here for troubleshooting tips</source>
        <translation>Click here for troubleshooting tips</translation>
    </message>
    <message>
        <source>Close</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>ContextMenuEmail</source>
        <translation>Send by email</translation>
    </message>
    <message>
        <source>ContextMenuOpen</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>ContextMenuOpenOriginal</source>
        <translation>Open original</translation>
    </message>
    <message>
        <source>ContextMenuShowInFolder</source>
        <translation>Show in folder</translation>
    </message>
    <message>
        <source>ContextMenuShowInFolderOriginal</source>
        <translation>Show original in folder</translation>
    </message>
    <message>
        <source>ContextMenuZip</source>
        <translation>Add to Zip</translation>
    </message>
    <message>
        <source>Error description:
%@</source>
        <translation>Error description:
%1</translation>
    </message>
    <message>
        <source>Input file: %@</source>
        <translation>Input file: %1</translation>
    </message>
    <message>
        <source>Please share this error report with us so we can continue to improve Slimdoc. The report contains only technical details relating to the error, and all information is treated as confidential and anonymous.</source>
        <translation>Please share this error report with us so we can continue to improve Slimdoc. The report contains only technical details relating to the error, and all information is treated as confidential and anonymous.</translation>
    </message>
    <message>
        <source>Please share this problem with us.</source>
        <translation>Please share this problem with us.</translation>
    </message>
    <message>
        <source>Send report</source>
        <translation>Send report</translation>
    </message>
    <message>
        <source>Slimdoc was unable to optimize a file due to an error.</source>
        <translation>Slimdoc was unable to optimize a file due to an error.
We are sorry for any inconvenience.</translation>
    </message>
    <message>
        <source>Success, file saved</source>
        <translation>Success, file saved</translation>
    </message>
</context>
<context>
    <name>ResultView</name>
    <message>
        <source>Add to Zip</source>
        <translation>Add to Zip</translation>
    </message>
    <message>
        <source>Export results</source>
        <translation>Export results</translation>
    </message>
    <message>
        <source>Help</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>HelpPageLink</source>
        <translation>https://help.slimdoc-davodid.invalid/</translation>
    </message>
    <message>
        <source>More options</source>
        <translation>More options</translation>
    </message>
    <message>
        <source>MoreOptionsExportCSV</source>
        <translation>Export results (CSV)...</translation>
    </message>
    <message>
        <source>MoreOptionsOpenOriginal</source>
        <translation>Open original</translation>
    </message>
    <message>
        <source>MoreOptionsShowInFolderOriginal</source>
        <translation>Show original in folder</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>One or more of the optimized files do not exist.</source>
        <translation>One or more of the optimized files do not exist.</translation>
    </message>
    <message>
        <source>Open</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>Select all</source>
        <translation>Select all</translation>
    </message>
    <message>
        <source>Send by email</source>
        <translation>Send by email</translation>
    </message>
    <message>
        <source>Show in folder</source>
        <translation>Show in folder</translation>
    </message>
    <message>
        <source>The original files have been attached instead.</source>
        <translation>The original files have been attached instead.</translation>
    </message>
</context>
<context>
    <name>TitleProvider</name>
    <message>
        <source>Slimdoc Davodid</source>
        <translation>Slimdoc Davodid</translation>
    </message>
    <message>
        <source>Version: %@ (Mac)</source>
        <translation>Version: %1 (Linux)</translation>
    </message>
</context>
<context>
    <name>Workspace</name>
    <message>
        <source>No application on this desktop is set up to open it.</source>
        <translation>No application on this desktop is set up to open it.</translation>
    </message>
    <message>
        <source>The address could not be opened.</source>
        <translation>The address could not be opened.</translation>
    </message>
    <message>
        <source>The address is not a secure web address (https).</source>
        <translation>The address is not a secure web address (https).</translation>
    </message>
    <message>
        <source>The address is not valid.</source>
        <translation>The address is not valid.</translation>
    </message>
    <message>
        <source>The application set up to open it failed.</source>
        <translation>The application set up to open it failed.</translation>
    </message>
    <message>
        <source>The desktop&apos;s opener xdg-open is not installed (package xdg-utils).</source>
        <translation>The desktop&apos;s opener xdg-open is not installed (package xdg-utils).</translation>
    </message>
    <message>
        <source>The desktop&apos;s opener xdg-open refused it (exit code %1).</source>
        <translation>The desktop&apos;s opener xdg-open refused it (exit code %1).</translation>
    </message>
    <message>
        <source>The folder could not be shown.</source>
        <translation>The folder could not be shown.</translation>
    </message>
    <message>
        <source>The folder does not exist.</source>
        <translation>The folder does not exist.</translation>
    </message>
    <message>
        <source>The item does not exist.</source>
        <translation>The item does not exist.</translation>
    </message>
    <message>
        <source>The page could not be opened.</source>
        <translation>The page could not be opened.</translation>
    </message>
</context>
</TS>
