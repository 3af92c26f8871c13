/*
 * Uploads the package picked through the chooser with CommonDefUpload; on failure it shows "Failed
 * to upload" and logs "Upload Failed." at level 0.
 */
#include "CommonFiles/upload/UploadDefinitionFile.h"

#include "CommonFiles/foundation/ActivityLog.h"
#include "CommonFiles/foundation/AppGlobals.h"
#include "CommonFiles/foundation/QTXmsgBoxHandler.h"
#include "CommonFiles/upload/CommonDefUpload.h"

bool UploadDefinitionFile(DefinitionFileChooser& chooser) {
    CommonDefUpload upload(chooser);
    if (upload.UploadCurrentDefinition()) return true;
    AppMsgBox().QtxMsgBox(QStringLiteral("Failed to upload"), MsgBox::OkOnly);
    LogActivity(QStringLiteral("Upload Failed."), 0);
    return false;
}
