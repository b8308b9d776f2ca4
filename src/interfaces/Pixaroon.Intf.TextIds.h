#pragma once
// The text ids of the language files, one named constant per id; every id the code looks up
// is listed here (and in AllTextIds) so a test can check the language files against it.

#include <array>

inline constexpr int txtProductName               =    1; // Pixaroon
inline constexpr int txtRestartToApply            =   19; // Changes takes effect after / restart Pixaroon
inline constexpr int txtDefault                   =   25; // Default
inline constexpr int txtUpload                    =   32; // UPLOAD
inline constexpr int txtSave                      =   33; // Save
inline constexpr int txtCancel                    =   36; // Cancel
inline constexpr int txtYes                       =   41; // Yes
inline constexpr int txtNo                        =   48; // No
inline constexpr int txtAbort                       =   50; // Abort
inline constexpr int txtSignInTitle               =   51; // Sign In
inline constexpr int txtPreview                   =   54; // Preview
inline constexpr int txtLater                     =   56; // Later
inline constexpr int txtClose                     =   57; // Close
inline constexpr int txtFileUploading             =   64; // File uploading
inline constexpr int txtFilesUploading            =   65; // Files uploading
inline constexpr int txtSizeBytes                 =   66; // _b
inline constexpr int txtSizeKb                    =   67; // 0.00 kb
inline constexpr int txtSizeMb                    =   68; // 0.00 Mb
inline constexpr int txtSizeGb                    =   69; // 0.00 Gb
inline constexpr int txtFileDownloading           =   72; // File downloading
inline constexpr int txtFileUploaded              =   73; // File uploaded
inline constexpr int txtUrlCopied                 =   80; // URL copied to the clipboard.
inline constexpr int txtErrorUploadingFile        =   83; // Error uploading file
inline constexpr int txtHistoryUrlCopied          =   84; // URL copied to the clipboard.
inline constexpr int txtUploadingAborted          =   86; // Uploading aborted
inline constexpr int txtFileUploadingCaption      =   87; // File uploading
inline constexpr int txtHotKeysSummary            =   88; // %s — desktop area / %s — clipboard / %s — files and folders / %s — rec
inline constexpr int txtBigFilesRegisteredOnly    =   96; // Upload of files bigger than 3 MB is available for registered users onl
inline constexpr int txtRegisteredOnly            =   97; // This function is available for registered users only
inline constexpr int txtServerNotAvailable        =   98; // Server is not available / Please check your Internet connection
inline constexpr int txtCapturePosition           =  112; // x: %s  y: %s
inline constexpr int txtCaptureSize               =  113; // w: %s  h: %s
inline constexpr int txtMenuDesktopArea             =  256; // Desktop Area
inline constexpr int txtMenuActiveWindow            =  257; // Active Window
inline constexpr int txtPublishText               =  259; // Publish Text
inline constexpr int txtMenuFilesAndFolders         =  260; // Files and Folders
inline constexpr int txtMenuClipboard               =  261; // Clipboard
inline constexpr int txtMenuMyFiles                 =  263; // My Files
inline constexpr int txtMenuSettings                =  268; // Settings
inline constexpr int txtMenuExit                    =  269; // Exit
inline constexpr int txtMenuPublish                 =  272; // PUBLISH
inline constexpr int txtMenuLatestUploads           =  273; // LATEST UPLOADS
inline constexpr int txtMenuUploading               =  274; // Uploading...
inline constexpr int txtProgressOf                =  275; // %s of %s
inline constexpr int txtCopyLink                  =  276; // Copy link
inline constexpr int txtMinutesAgo                =  277; // %d min. ago
inline constexpr int txtHoursAgo                  =  278; // %d hours ago
inline constexpr int txtDaysAgo                   =  279; // %d days ago
inline constexpr int txtMenuVideoRecording          =  280; // Video Recording
inline constexpr int txtEdit                      =  281; // Edit
inline constexpr int txtCreateShortLink           =  282; // Create short link
inline constexpr int txtSendToServerHint          =  288; // Send to the server|%s - send and close|%s - send and continue
inline constexpr int txtEnterTitle                =  304; // Enter title
inline constexpr int txtPrintHint                 =  329; // Print|%s
inline constexpr int txtUndoHint                  =  337; // Undo|%s
inline constexpr int txtRedoHint                  =  338; // Redo|%s
inline constexpr int txtMoveHint                  =  339; // Move|Hold down %s to duplicate object|Hold down %s to select another o
inline constexpr int txtCommentHint               =  340; // Comment|Press Ctrl+Delete to delete|Press Ctrl+Enter to finish editing
inline constexpr int txtArrowHint                 =  341; // Arrow|Hold down %s to draw horizontal,|vertical or by 45 degrees
inline constexpr int txtRectangleHint             =  342; // Rectangle|Hold down %s to draw a square|Hold down %s to draw from the
inline constexpr int txtEllipseHint               =  343; // Ellipse|Hold down %s to draw a circle|Hold down %s to draw from the ce
inline constexpr int txtMarkerHint                =  344; // Marker|Hold down Shift to draw a line
inline constexpr int txtPenHint                   =  345; // Pen|Hold down Shift to draw a line
inline constexpr int txtBlurHint                  =  346; // Blur|Select area to blur
inline constexpr int txtCropHint                  =  347; // Crop|Hold down Shift to crop a square|Hold down Alt to crop from the c
inline constexpr int txtResizeHint                =  348; // Resize|Set new image size in pixels|Use % after number to set size per
inline constexpr int txtPublishingServer          =  353; // Publishing server
inline constexpr int txtKeepOnServer              =  354; // Keep on server
inline constexpr int txtPasswordProtect           =  356; // Password protect
inline constexpr int txtExpireLongest             =  358; // As long as possible
inline constexpr int txtExpireOneDay              =  359; // 1 day
inline constexpr int txtExpireSevenDays           =  360; // 7 days
inline constexpr int txtExpireOneMonth            =  361; // 1 month
inline constexpr int txtExpireThreeMonths         =  362; // 3 months
inline constexpr int txtScreenshotQuality         =  363; // Screenshot quality
inline constexpr int txtVoiceNote                 =  364; // Voice note
inline constexpr int txtSaveHint                  =  365; // Save|%s
inline constexpr int txtCopyHint                  =  366; // Copy|%s
inline constexpr int txtResetZoom                 =  367; // Reset to 100%
inline constexpr int txtPublishingSettings        =  368; // Publishing settings
inline constexpr int txtImageCopied               =  369; // Image copied to the clipboard
inline constexpr int txtColorSizePicker           =  370; // Color and size picker
inline constexpr int txtUploadingImage            =  371; // Uploading image
inline constexpr int txtTextHint                  =  372; // Text|Click to start typing or select an area|Use Ctrl+Enter to exit te
inline constexpr int txtNumbersHint               =  373; // Numbers|Click and move cursor to add pointer arrow
inline constexpr int txtLineHint                  =  374; // Line|Hold down Shift to draw horizontal,|vertical or by 45 degrees
inline constexpr int txtResize                    =  375; // Resize
inline constexpr int txtConfirmBigImage           =  376; // The image you want to add, beyond the boundaries of the work area. Cha
inline constexpr int txtCantPasteImage            =  377; // Can't paste image
inline constexpr int txtFileCaption               =  378; // File caption
inline constexpr int txtPublishingFolderHint      =  379; // Publishing folder|Choose folder from the list|or input new folder name
inline constexpr int txtFolderTimeHint            =  380; // Work time with the selected folder|00:00 - unlimited
inline constexpr int txtPublishAs                 =  384; // Publish as:
inline constexpr int txtZipArchive                =  385; // Zip-archive
inline constexpr int txtGallery                   =  386; // Gallery
inline constexpr int txtDropFilesHere             =  387; // Drag & drop files here
inline constexpr int txtPackingFiles              =  388; // Packing Files
inline constexpr int txtCopyingFile               =  389; // Copying file
inline constexpr int txtUploadingFiles            =  390; // Uploading file(s)
inline constexpr int txtOriginal                  =  391; // Original
inline constexpr int txtVideoFormat               =  400; // Video format
inline constexpr int txtPublishVideo              =  414; // Publish video
inline constexpr int txtMain                      =  415; // Main
inline constexpr int txtProgramSettings           =  512; // Program settings
inline constexpr int txtNewUser                   =  518; // I am a new user
inline constexpr int txtSignUp                    =  520; // Sign Up
inline constexpr int txtAccountSettings           =  521; // Account settings
inline constexpr int txtTrayClickAction           =  522; // Tray icon click action
inline constexpr int txtTrayOpenMenu              =  523; // Open menu
inline constexpr int txtTrayCaptureScreen         =  524; // Capture screen
inline constexpr int txtTrayCaptureWindow         =  525; // Capture window
inline constexpr int txtTrayPublishFiles          =  526; // Publish files
inline constexpr int txtTrayPublishClipboard      =  527; // Publish clipboard
inline constexpr int txtLanguage                  =  528; // Language:
inline constexpr int txtRunAtStartup              =  529; // Run at system start up
inline constexpr int txtShowDropZone              =  530; // Show drop zone
inline constexpr int txtInstantUpload             =  531; // Skip preview/editor window (instant upload)
inline constexpr int txtOpenInBrowser             =  532; // Open in browser after upload
inline constexpr int txtShowMagnifier             =  533; // Show magnifier during capture
inline constexpr int txtShowCoordinates           =  534; // Show coordinates and colorpicker during capture
inline constexpr int txtSoundNotifications        =  535; // Sound notifications
inline constexpr int txtSetDefault                =  536; // Set default
inline constexpr int txtProfile                   =  537; // Profile
inline constexpr int txtUseProxy                  =  538; // I'm using proxy server for my internet connection
inline constexpr int txtHost                      =  539; // Host
inline constexpr int txtPort                      =  540; // Port
inline constexpr int txtAuthorizationRequired     =  541; // Authorization required
inline constexpr int txtLogin                     =  542; // Login
inline constexpr int txtPassword                  =  543; // Password
inline constexpr int txtImageUploadFormat         =  544; // Image Upload Format
inline constexpr int txtHotkeys                   =  545; // Hotkeys
inline constexpr int txtProxy                     =  546; // Proxy
inline constexpr int txtServers                   =  547; // Servers
inline constexpr int txtAuto                      =  548; // Auto
inline constexpr int txtSaveLocalCopy             =  549; // Save a copy to local drive
inline constexpr int txtPublicProfilePage         =  550; // Public profile page
inline constexpr int txtIncorrectLogin            =  551; // Incorrect username and/or password
inline constexpr int txtEnterHotkeys              =  552; // Enter hotkeys
inline constexpr int txtSignIn                    =  553; // Sign In
inline constexpr int txtLogOff                    =  554; // Log off
inline constexpr int txtSignInMethods             =  555; // E-mail, password and social networks
inline constexpr int txtAutoCheckUpdates          =  556; // Check for updates automatically
inline constexpr int txtLostPassword              =  557; // Lost password?
inline constexpr int txtShowTrayNotifications     =  558; // Show tray notifications
inline constexpr int txtDeleteSelected            =  562; // Delete selected
inline constexpr int txtNewServer                 =  563; // New
inline constexpr int txtServerName                =  564; // Name
inline constexpr int txtKeepFilesOnServer         =  565; // Keep files on server
inline constexpr int txtServerAddress             =  566; // Address
inline constexpr int txtPassiveMode               =  567; // Passive mode (like a Web-browser)
inline constexpr int txtServerFolder              =  569; // Folder
inline constexpr int txtBaseUrl                   =  570; // Base URL
inline constexpr int txtAboutShortcuts            =  572; // About keyboard shortcuts
inline constexpr int txtBaseUrlHint               =  573; // HTTP-link to upload folder
inline constexpr int txtHotKeyDropZone            =  574; // Hide/show drop zone
inline constexpr int txtCheckNow                  =  575; // check
inline constexpr int txtDirectShortLinks          =  576; // Use direct short links
inline constexpr int txtSuggestionsFeedback       =  577; // suggestions and feedback
inline constexpr int txtGladToConsider            =  578; // We will be glad to consider your_
inline constexpr int txtFtpServer                 =  579; // FTP server
inline constexpr int txtCheckConnection           =  580; // Check connection
inline constexpr int txtServersInfo               =  582; // Keep files unlimited or set custom expiration term. Add your own FTP s
inline constexpr int txtFtpConnected              =  583; // FTP server connection established
inline constexpr int txtLoginVkontakte            =  584; // Login via Vkontakte
inline constexpr int txtLoginFacebook             =  585; // Login via Facebook
inline constexpr int txtLoginSaved                =  586; // Thank you! Login details have been saved
inline constexpr int txtTempFolder                =  587; // Temp files folder
inline constexpr int txtScreenCapture             =  589; // SCREEN CAPTURE
inline constexpr int txtAudioDevice               =  590; // Audio record device
inline constexpr int txtFtpConnectionError        =  594; // FTP server connection error
inline constexpr int txtFtpFolderError            =  595; // Error while uploading file to the folder
inline constexpr int txtHotKeyUploadScreenshot    =  597; // Upload a screenshot
inline constexpr int txtHotKeyUploadClipboard     =  598; // Upload a screenshot from the clipboard
inline constexpr int txtHotKeyUploadFiles         =  599; // Upload Files
inline constexpr int txtHotKeyUploadVideo         =  600; // Upload Video
inline constexpr int txtHotKeyInstantScreenshot   =  601; // Upload a screenshot (skip the editor)
inline constexpr int txtHotKeyInstantClipboard    =  608; // Upload a screenshot from the clipboard (skip the editor)
inline constexpr int txtHotKeyOpenFile            =  609; // Open a file in the editor
inline constexpr int txtHotKeyBlankEditor         =  610; // Open a blank editor window
inline constexpr int txtLink                      =  624; // Link
inline constexpr int txtForum                     =  625; // Forum
inline constexpr int txtBlog                      =  626; // Blog
inline constexpr int txtDontShowWindow            =  627; // Don't show this window
inline constexpr int txtUploadResult              =  628; // Upload result
inline constexpr int txtShowLinkWindow            =  629; // Show upload result window
inline constexpr int txtUpdateProgram             =  656; // Update program
inline constexpr int txtNoUpdate                  =  657; // There is no update available
inline constexpr int txtNewVersion                =  658; // New version is available
inline constexpr int txtUpdate                    =  660; // Update
inline constexpr int txtDownloadingUpdate         =  661; // Downloading update
inline constexpr int txtUpdateDownloaded          =  662; // Update downloaded
inline constexpr int txtUpdateVersionSize         =  663; // v.%s (%s)
inline constexpr int txtUpdateVersionProgress     =  664; // v.%s (%s of %s)
inline constexpr int txtWhatsNew                  =  665; // What's new in this version
inline constexpr int txtUpdateFailed              =  666; // The update could not be downloaded
inline constexpr int txtUpdateSavedIn             =  667; // Saved in %s
inline constexpr int txtSpaceUsed                 =  802; // Space used %d Mb
inline constexpr int txtFreeSpace                 =  803; // Free space %d Mb
inline constexpr int txtDaysMany                  =  816; // days
inline constexpr int txtDayOne                    =  817; // day
inline constexpr int txtDaysFew                   =  818; // days
inline constexpr int txtError                     = 1027; // Error
inline constexpr int txtCloseWithoutSaving        = 1041; // Close without saving?
inline constexpr int txtConvertingVideo           = 1088; // Converting video
inline constexpr int txtPreviewExternalHint       = 1089; // Preview in external player|%s
inline constexpr int txtPlayHint                  = 1090; // Play|Space
inline constexpr int txtPauseHint                 = 1091; // Pause|Space
inline constexpr int txtGoStartHint               = 1092; // Go to the beginning|Home
inline constexpr int txtGoEndHint                 = 1093; // Go to the end|End
inline constexpr int txtShowCursor                = 1094; // Show mouse cursor
inline constexpr int txtHideCursor                = 1095; // Hide mouse cursor
inline constexpr int txtShowKeys                  = 1096; // Show pressed keys
inline constexpr int txtHideKeys                  = 1097; // Don't show pressed keys
inline constexpr int txtPlaySound                 = 1098; // Play sound
inline constexpr int txtMuteSound                 = 1099; // Don't play sound
inline constexpr int txtAssemblingVideo           = 1100; // Assembling video (%s)...
inline constexpr int txtConvertingVideoProgress   = 1101; // Converting  video...
inline constexpr int txtNoFreeSpace               = 1102; // Video recording stopped due to lack of free space on drive "%s"
inline constexpr int txtShowCursorHighlight       = 1103; // Show cursor and highlight position of the mouse
inline constexpr int txtWaitConverter             = 1104; // Wait until the video conversion module is loaded and press "%s" button
inline constexpr int txtPerMinute                 = 1105; // %s/min
inline constexpr int txtChangeSpeed               = 1106; // Change speed
inline constexpr int txtNoFramesRecorded          = 1107; // No frame was recorded
inline constexpr int txtVideoNotConverted         = 1108; // The video could not be converted
inline constexpr int txtNoSpaceForVideo           = 1109; // Not enough free space on drive "%s" to prepare the video (%s needed)
inline constexpr int txtReplaceExistingFile       = 1110; // The file "%s" already exists. Replace it?
inline constexpr int txtCloseTip                  = 1120; // Close tip
inline constexpr int txtCloseTipSeconds           = 1121; // Close tip (%d s)
inline constexpr int txtPictureKeptIn             = 1122; // The picture was kept in %s
inline constexpr int txtCantSavePicture           = 1123; // Can't save the picture: %s
inline constexpr int txtCantPrint                 = 1124; // Can't print: %s
inline constexpr int txtCantSaveFile              = 1128; // A file could not be saved; its previous copy is kept. %s
inline constexpr int txtMenuSignUpInvitation        = 1130; // Sign up for free / and keep all your uploads in one place
inline constexpr int txtAnonymMessage             = 1136; // You are using Pixaroon without an account.
inline constexpr int txtRegisterFor               = 1137; // Register for:
inline constexpr int txtRegisterFor1              = 1138; // keep your uploads as long as you need
inline constexpr int txtRegisterFor2              = 1139; // upload files bigger than 3 MB
inline constexpr int txtRegisterFor3              = 1140; // manage your files in your own folders
inline constexpr int txtRegisterFor4              = 1141; // protect your links with a password
inline constexpr int txtRegisterFor5              = 1142; // publish images without the watermark
inline constexpr int txtDontShowUntilRestart      = 1143; // Don't show until restart
inline constexpr int txtTutorialDontShow          = 1168; // Don't show this again
inline constexpr int txtTutorialContinue          = 1169; // Continue
inline constexpr int txtTutorialClose             = 1170; // Close intro
inline constexpr int txtTutorialWelcome           = 1171; // Welcome from pixaroon
inline constexpr int txtTutorialCongratulations   = 1172; // Congratulations!
inline constexpr int txtTutorialShareInstantly    = 1173; // Now you can share a file or screenshot instantly. / Add notes to an im
inline constexpr int txtTutorialInstantScreenshot = 1174; // Instant screenshot
inline constexpr int txtTutorialAddNotes          = 1175; // Take a screenshot and add notes
inline constexpr int txtTutorialShareFile         = 1176; // Share a file
inline constexpr int txtTutorialMakeScreenshot    = 1177; // Let's make a screenshot
inline constexpr int txtTutorialPressHotKey       = 1178; // Press    %s / to capture a screen area
inline constexpr int txtTutorialLinkCopied        = 1179; // Done! A link to the image is already / copied to the clipboard, now y
inline constexpr int txtTutorialGreatJob          = 1180; // Great job! The screenshot is ready
inline constexpr int txtTutorialOrganized         = 1181; // Keep everything organized
inline constexpr int txtTutorialStoredOnServer    = 1182; // All uploaded images and files are / stored on the server and available
inline constexpr int txtTutorialSignUpFree        = 1183; // Please sign up for free_
inline constexpr int txtTutorialFilesPanel        = 1280; // to get access to your files control panel.
inline constexpr int txtTutorialTitle             = 1416; // Welcome to pixaroon
inline constexpr int txtTrayIconTip               = 1282; // Click the application icon in the tray to take a screenshot (click) or
inline constexpr int txtConfirmLinkInstant        = 1290; // A link asks Pixaroon to upload your clipboard right away. Upload it?
inline constexpr int txtShowPassword              = 1328; // Show or hide the password
inline constexpr int txtServerAddressInvalid      = 1329; // The address may not contain blanks, line breaks, "/" or "@".
inline constexpr int txtServerFolderInvalid       = 1330; // The folder may not contain line breaks or other control characters.
inline constexpr int txtServerAddressEmpty        = 1344; // Enter the address of the FTP server.
inline constexpr int txtProxyPortInvalid          = 1345; // The port is a number from 1 to 65535.
inline constexpr int txtProxyHostInvalid          = 1346; // The host may not contain blanks or line breaks.

inline constexpr int txtFolderLinksLeftOut        = 1376; // Links inside folders are left out.
inline constexpr int txtPictureTooLarge           = 1377; // The picture is %d × %d pixels: too large to open (at most %d pixels a side and %d million pixels).
inline constexpr int txtRecordingUnreadable       = 1378; // The recording cannot be read: %s
inline constexpr int txtCantOpenPicture           = 1379; // The file "%s" cannot be opened as a picture.

inline constexpr int txtFramesPerSecond           = 1408; // %d fps
inline constexpr int txtFrameRateMax              = 1409; // MAX

inline constexpr int txtStopRecording             =  641; // Stop recording
inline constexpr int txtPauseRecording            = 1057; // Pause recording
inline constexpr int txtResumeRecording           = 1058; // Resume recording
inline constexpr int txtRecordingStopTrayHotKey   = 1392; // Recording. The panel stays out of the video. / To stop, click the icon or press %s again.
inline constexpr int txtRecordingStopTray         = 1393; // Recording. The panel stays out of the video. / To stop, click the icon.
inline constexpr int txtRecordingStopHotKey       = 1394; // Recording. The panel stays out of the video. / To stop, press %s again.

inline constexpr std::array<int, 278> AllTextIds = {
    txtProductName, txtRestartToApply, txtDefault, txtUpload, txtSave, txtCancel, txtYes, txtNo, txtAbort,
    txtSignInTitle, txtPreview, txtLater, txtClose, txtFileUploading, txtFilesUploading, txtSizeBytes,
    txtSizeKb, txtSizeMb, txtSizeGb, txtFileDownloading, txtFileUploaded, txtUrlCopied, txtErrorUploadingFile,
    txtHistoryUrlCopied, txtUploadingAborted, txtFileUploadingCaption, txtHotKeysSummary,
    txtBigFilesRegisteredOnly, txtRegisteredOnly, txtServerNotAvailable, txtCapturePosition, txtCaptureSize,
    txtMenuDesktopArea, txtMenuActiveWindow, txtPublishText, txtMenuFilesAndFolders, txtMenuClipboard,
    txtMenuMyFiles, txtMenuSettings, txtMenuExit, txtMenuPublish, txtMenuLatestUploads, txtMenuUploading,
    txtProgressOf, txtCopyLink, txtMinutesAgo, txtHoursAgo, txtDaysAgo, txtMenuVideoRecording, txtEdit,
    txtCreateShortLink, txtSendToServerHint, txtEnterTitle, txtPrintHint, txtUndoHint, txtRedoHint,
    txtMoveHint, txtCommentHint, txtArrowHint, txtRectangleHint, txtEllipseHint, txtMarkerHint, txtPenHint,
    txtBlurHint, txtCropHint, txtResizeHint, txtPublishingServer, txtKeepOnServer, txtPasswordProtect,
    txtExpireLongest, txtExpireOneDay, txtExpireSevenDays, txtExpireOneMonth, txtExpireThreeMonths,
    txtScreenshotQuality, txtVoiceNote, txtSaveHint, txtCopyHint, txtResetZoom, txtPublishingSettings,
    txtImageCopied, txtColorSizePicker, txtUploadingImage, txtTextHint, txtNumbersHint, txtLineHint,
    txtResize, txtConfirmBigImage, txtCantPasteImage, txtFileCaption, txtPublishingFolderHint,
    txtFolderTimeHint, txtPublishAs, txtZipArchive, txtGallery, txtDropFilesHere, txtPackingFiles,
    txtCopyingFile, txtUploadingFiles, txtOriginal, txtVideoFormat, txtPublishVideo, txtMain,
    txtProgramSettings, txtNewUser, txtSignUp, txtAccountSettings, txtTrayClickAction, txtTrayOpenMenu,
    txtTrayCaptureScreen, txtTrayCaptureWindow, txtTrayPublishFiles, txtTrayPublishClipboard, txtLanguage,
    txtRunAtStartup, txtShowDropZone, txtInstantUpload, txtOpenInBrowser, txtShowMagnifier,
    txtShowCoordinates, txtSoundNotifications, txtSetDefault, txtProfile, txtUseProxy, txtHost, txtPort,
    txtAuthorizationRequired, txtLogin, txtPassword, txtImageUploadFormat, txtHotkeys, txtProxy, txtServers,
    txtAuto, txtSaveLocalCopy, txtPublicProfilePage, txtIncorrectLogin, txtEnterHotkeys, txtSignIn, txtLogOff,
    txtSignInMethods, txtAutoCheckUpdates, txtLostPassword, txtShowTrayNotifications, txtDeleteSelected,
    txtNewServer, txtServerName, txtKeepFilesOnServer, txtServerAddress, txtPassiveMode, txtServerFolder,
    txtBaseUrl, txtAboutShortcuts, txtBaseUrlHint, txtHotKeyDropZone, txtCheckNow, txtDirectShortLinks,
    txtSuggestionsFeedback, txtGladToConsider, txtFtpServer, txtCheckConnection, txtServersInfo,
    txtFtpConnected, txtLoginVkontakte, txtLoginFacebook, txtLoginSaved, txtTempFolder, txtScreenCapture,
    txtAudioDevice, txtFtpConnectionError, txtFtpFolderError, txtHotKeyUploadScreenshot,
    txtHotKeyUploadClipboard, txtHotKeyUploadFiles, txtHotKeyUploadVideo, txtHotKeyInstantScreenshot,
    txtHotKeyInstantClipboard, txtHotKeyOpenFile, txtHotKeyBlankEditor, txtLink, txtForum, txtBlog,
    txtDontShowWindow, txtUploadResult, txtShowLinkWindow, txtUpdateProgram, txtNoUpdate, txtNewVersion,
    txtUpdate, txtDownloadingUpdate, txtUpdateDownloaded, txtUpdateVersionSize, txtUpdateVersionProgress,
    txtWhatsNew, txtUpdateFailed, txtUpdateSavedIn, txtSpaceUsed, txtFreeSpace, txtDaysMany, txtDayOne,
    txtDaysFew, txtError, txtCloseWithoutSaving, txtConvertingVideo, txtPreviewExternalHint, txtPlayHint,
    txtPauseHint, txtGoStartHint, txtGoEndHint, txtShowCursor, txtHideCursor, txtShowKeys, txtHideKeys,
    txtPlaySound, txtMuteSound, txtAssemblingVideo, txtConvertingVideoProgress, txtNoFreeSpace,
    txtShowCursorHighlight, txtWaitConverter, txtPerMinute, txtChangeSpeed, txtNoFramesRecorded,
    txtVideoNotConverted, txtNoSpaceForVideo, txtCloseTip, txtCloseTipSeconds, txtPictureKeptIn,
    txtCantSavePicture, txtCantPrint, txtCantSaveFile, txtMenuSignUpInvitation, txtAnonymMessage,
    txtRegisterFor, txtRegisterFor1, txtRegisterFor2, txtRegisterFor3, txtRegisterFor4, txtRegisterFor5,
    txtDontShowUntilRestart, txtTutorialDontShow, txtTutorialContinue, txtTutorialClose, txtTutorialWelcome,
    txtTutorialCongratulations, txtTutorialShareInstantly, txtTutorialInstantScreenshot, txtTutorialAddNotes,
    txtTutorialShareFile, txtTutorialMakeScreenshot, txtTutorialPressHotKey, txtTutorialLinkCopied,
    txtTutorialGreatJob, txtTutorialOrganized, txtTutorialStoredOnServer, txtTutorialSignUpFree,
    txtTutorialFilesPanel, txtTrayIconTip, txtConfirmLinkInstant, txtShowPassword, txtServerAddressInvalid,
    txtServerFolderInvalid, txtServerAddressEmpty, txtProxyPortInvalid, txtProxyHostInvalid,
    txtFolderLinksLeftOut, txtPictureTooLarge, txtRecordingUnreadable,
    txtCantOpenPicture, txtFramesPerSecond, txtFrameRateMax, txtStopRecording, txtPauseRecording, txtResumeRecording, txtRecordingStopTrayHotKey,
    txtRecordingStopTray, txtRecordingStopHotKey, txtTutorialTitle,
};
