/* The numbers of dsp_soni.dll's resources, shared by the resource script and
   the code that loads them. Plain #defines: the resource compiler reads this
   file too. */
#ifndef SONIVEX_RESOURCE_IDS_H
#define SONIVEX_RESOURCE_IDS_H

#define IDB_SONIVEX_ABOUT 101 /* bitmap: the about box's picture */
#define IDB_SONIVEX_SKIN 102  /* bitmap: the skin built into the DLL */
#define IDD_SONIVEX_ABOUT 123 /* dialog: the about box */

#endif
