/* Identifiers of the example host's menu and dialogs (app.rc). Menu
 * commands start at 40001, far from the panel's notification codes
 * (0x403 to 0x408), which arrive as WM_COMMAND too. */
#ifndef DRAVENIX_EXAMPLE_RESOURCE_H
#define DRAVENIX_EXAMPLE_RESOURCE_H

#define IDM_MAIN 100
#define IDD_COMMUNITIES 200
#define IDD_DIAGNOSE 201

#define IDC_READ_COMMUNITY 1001
#define IDC_WRITE_COMMUNITY 1002
#define IDC_TARGET 1003
#define IDC_MODEL 1004

#define ID_DEVICES_SEARCH 40001
#define ID_DEVICES_CHOOSE 40002
#define ID_DEVICES_CONFIGURE 40003
#define ID_DIAG_RUN 40010
#define ID_DIAG_RECOMMEND 40011
#define ID_DIAG_SEND 40012
#define ID_DIAG_SEND_MASK 40013
#define ID_SETTINGS_COMMUNITIES 40020
#define ID_FILE_EXIT 40030

#endif
