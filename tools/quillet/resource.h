// Resource ids of Quillet's dialog; the numbers are part of the dialog's design.
#pragma once

#define IDR_MAINFRAME 128
#define IDD_QUILLET_DIALOG 102
#define IDC_ARCHIVE_DIRECTORY 1001
#define IDC_ROOT_PATH 1003
#define IDC_SAVE_DRIVER_IMAGE 1004
#define IDC_SAVE_IP_IMAGE 1005
#define IDC_UPDATE 1006
#define IDC_KEEP_IMAGE_INFO 1007
#define IDC_DEBUG_LEVEL_LABEL 1008
#define IDC_DEBUG_LEVEL 1009
