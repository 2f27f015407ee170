/*
 * Numeric ids that let the checker's code and its resources name the same dialogs, controls,
 * strings and icon.
 */
#pragma once
// Resource ids of the checker: dialogs, their controls, strings and icon.

#define IDI_VETRAGO            103

// Dialog, icon and string ids take distinct values in one low range; control ids start at 1003,
// apart from them.
#define IDD_OTHER_PRODUCT      102
#define IDD_PACKAGE_ERROR      109
#define IDD_MULTIPLE_PRODUCTS  118
#define IDD_NEWER_VERSION      121

#define IDC_PKGERR_MESSAGE     1003
#define IDC_PKGERR_TITLE       1004
#define IDC_OTHER_QUESTION     1005
#define IDC_OTHER_WELCOME      1006
#define IDC_PKGERR_PICTURE     1015
#define IDC_MULTIPLE_QUESTION  1016
#define IDC_NEWER_NOTICE       1017

#define IDS_OTHER_QUESTION     104
#define IDS_WELCOME            105
#define IDS_CAPTION            107
#define IDS_OK                 113
#define IDS_CONTINUE           114
#define IDS_CANCEL             115
#define IDS_MULTIPLE_QUESTION  119
#define IDS_NEWER_NOTICE       120
