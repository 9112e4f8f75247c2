/* The C interface of the PDF engine, declared from PDFium's documented public
 * interface (the subset this program calls). Our own libpdfium.so implements
 * it; any other build of the same interface can stand in for it. */
#ifndef QM_FPDF_API_H
#define QM_FPDF_API_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(QM_FPDF_IMPLEMENTATION)
/* Only the engine's own build defines the macro above; it keeps the functions visible to a lookup
   by name even when other symbols are hidden. */
#define FPDF_EXPORT __attribute__((visibility("default")))
#else
#define FPDF_EXPORT
#endif
#define FPDF_CALLCONV

/* Each handle points to a struct type of its own, so the compiler rejects a page passed where a
   bitmap is expected. Callers never see the contents. */
typedef struct fpdf_bitmap_t__* FPDF_BITMAP;
typedef struct fpdf_document_t__* FPDF_DOCUMENT;
typedef struct fpdf_page_t__* FPDF_PAGE;
typedef struct fpdf_pageobject_t__* FPDF_PAGEOBJECT;

typedef int FPDF_BOOL;
/* On 64-bit Linux this is 64 bits wide; a fill colour uses only the low 32. */
typedef unsigned long FPDF_DWORD;
typedef const char* FPDF_BYTESTRING;
typedef const char* FPDF_STRING;

typedef struct FS_SIZEF_ {
  float width;
  float height;
} *FS_LPSIZEF, FS_SIZEF;

/* The engine copies this struct when loading but reads blocks later, on demand, so whatever
   `m_Param` points to must outlive the document. Requests are at most 64 KiB and never run past
   `m_FileLen`; a zero return from `m_GetBlock` means the read failed. */
typedef struct {
  unsigned long m_FileLen;
  int (*m_GetBlock)(void* param, unsigned long position, unsigned char* pBuf, unsigned long size);
  void* m_Param;
} FPDF_FILEACCESS;

/* `pThis` is handed back on each call, so a caller can make this the first member of a larger
   struct and reach its own state from there. */
typedef struct FPDF_FILEWRITE_ {
  int version;
  int (*WriteBlock)(struct FPDF_FILEWRITE_* pThis, const void* pData, unsigned long size);
} FPDF_FILEWRITE;

/* FPDF_GetLastError */
#define FPDF_ERR_SUCCESS 0
#define FPDF_ERR_UNKNOWN 1
#define FPDF_ERR_FILE 2
#define FPDF_ERR_FORMAT 3
/* Also set when a protected file is opened with a null password, which is tried as an empty one. */
#define FPDF_ERR_PASSWORD 4
#define FPDF_ERR_SECURITY 5
#define FPDF_ERR_PAGE 6

/* FPDF_RenderPageBitmap flags */
#define FPDF_ANNOT 0x01
/* Each flag is a separate bit, so they can be combined with OR. */
#define FPDF_LCD_TEXT 0x02
#define FPDF_NO_NATIVETEXT 0x04
#define FPDF_GRAYSCALE 0x08
#define FPDF_REVERSE_BYTE_ORDER 0x10
#define FPDF_CONVERT_FILL_TO_STROKE 0x20
#define FPDF_DEBUG_INFO 0x80
#define FPDF_NO_CATCH 0x100
#define FPDF_RENDER_LIMITEDIMAGECACHE 0x200
#define FPDF_RENDER_FORCEHALFTONE 0x400
#define FPDF_PRINTING 0x800
#define FPDF_RENDER_NO_SMOOTHTEXT 0x1000
#define FPDF_RENDER_NO_SMOOTHIMAGE 0x2000
#define FPDF_RENDER_NO_SMOOTHPATH 0x4000

/* Bitmap formats */
#define FPDFBitmap_Unknown 0
/* The format decides the pixel size: 1 byte for Gray, 3 for BGR, 4 for BGRx and BGRA. Creating a
   bitmap in another format fails. */
#define FPDFBitmap_Gray 1
#define FPDFBitmap_BGR 2
#define FPDFBitmap_BGRx 3
#define FPDFBitmap_BGRA 4

/* Page object types */
#define FPDF_PAGEOBJ_UNKNOWN 0
#define FPDF_PAGEOBJ_TEXT 1
#define FPDF_PAGEOBJ_PATH 2
#define FPDF_PAGEOBJ_IMAGE 3
#define FPDF_PAGEOBJ_SHADING 4
#define FPDF_PAGEOBJ_FORM 5

/* FPDF_SaveAsCopy flags */
#define FPDF_INCREMENTAL 1
#define FPDF_NO_INCREMENTAL 2
/* Equal to the two values above combined, so compare the whole value instead of testing single
   bits. */
#define FPDF_REMOVE_SECURITY 3

/* A function added below must also go into QM_FPDF_EXPORTS, or the binder will not resolve it. */
FPDF_EXPORT void FPDF_CALLCONV FPDF_InitLibrary(void);
/* With documents still open this only empties the resource cache and keeps the context. */
FPDF_EXPORT void FPDF_CALLCONV FPDF_DestroyLibrary(void);
/* The code is kept per thread: ask on the thread whose load failed, before its next load, since a
   successful load resets it to FPDF_ERR_SUCCESS. */
FPDF_EXPORT unsigned long FPDF_CALLCONV FPDF_GetLastError(void);

FPDF_EXPORT FPDF_DOCUMENT FPDF_CALLCONV FPDF_LoadDocument(FPDF_STRING file_path, FPDF_BYTESTRING password);
/* A negative size fails with FPDF_ERR_FORMAT; otherwise this forwards to the 64-bit variant. */
FPDF_EXPORT FPDF_DOCUMENT FPDF_CALLCONV FPDF_LoadMemDocument(const void* data_buf, int size, FPDF_BYTESTRING password);
FPDF_EXPORT FPDF_DOCUMENT FPDF_CALLCONV FPDF_LoadMemDocument64(const void* data_buf, size_t size, FPDF_BYTESTRING password);
FPDF_EXPORT FPDF_DOCUMENT FPDF_CALLCONV FPDF_LoadCustomDocument(FPDF_FILEACCESS* pFileAccess, FPDF_BYTESTRING password);
/* Null is ignored. Documents are reference counted, so the memory goes when the last holder lets
   go. */
FPDF_EXPORT void FPDF_CALLCONV FPDF_CloseDocument(FPDF_DOCUMENT document);
FPDF_EXPORT int FPDF_CALLCONV FPDF_GetPageCount(FPDF_DOCUMENT document);
/* Works without loading the page. The size includes the page's rotation: a 612 by 792 page turned
   by 90 degrees gives 792 by 612. On failure it returns 0 and leaves `size` untouched. */
FPDF_EXPORT FPDF_BOOL FPDF_CALLCONV FPDF_GetPageSizeByIndexF(FPDF_DOCUMENT document, int page_index, FS_SIZEF* size);

FPDF_EXPORT FPDF_PAGE FPDF_CALLCONV FPDF_LoadPage(FPDF_DOCUMENT document, int page_index);
FPDF_EXPORT void FPDF_CALLCONV FPDF_ClosePage(FPDF_PAGE page);
FPDF_EXPORT float FPDF_CALLCONV FPDF_GetPageWidthF(FPDF_PAGE page);
FPDF_EXPORT float FPDF_CALLCONV FPDF_GetPageHeightF(FPDF_PAGE page);

/* Both outcomes take 4 bytes per pixel: BGRA when `alpha` is nonzero, else BGRx. */
FPDF_EXPORT FPDF_BITMAP FPDF_CALLCONV FPDFBitmap_Create(int width, int height, int alpha);
FPDF_EXPORT FPDF_BITMAP FPDF_CALLCONV FPDFBitmap_CreateEx(int width, int height, int format, void* first_scan, int stride);
FPDF_EXPORT int FPDF_CALLCONV FPDFBitmap_GetFormat(FPDF_BITMAP bitmap);
/* The colour is packed as 0xAARRGGBB, whatever the byte order in memory: 0x80FF0000 is stored in
   BGRA as 00 00 FF 80. */
FPDF_EXPORT FPDF_BOOL FPDF_CALLCONV FPDFBitmap_FillRect(FPDF_BITMAP bitmap, int left, int top, int width, int height, FPDF_DWORD color);
/* The pointer is valid only until the bitmap is destroyed. */
FPDF_EXPORT void* FPDF_CALLCONV FPDFBitmap_GetBuffer(FPDF_BITMAP bitmap);
FPDF_EXPORT int FPDF_CALLCONV FPDFBitmap_GetWidth(FPDF_BITMAP bitmap);
FPDF_EXPORT int FPDF_CALLCONV FPDFBitmap_GetHeight(FPDF_BITMAP bitmap);
FPDF_EXPORT int FPDF_CALLCONV FPDFBitmap_GetStride(FPDF_BITMAP bitmap);
FPDF_EXPORT void FPDF_CALLCONV FPDFBitmap_Destroy(FPDF_BITMAP bitmap);
FPDF_EXPORT void FPDF_CALLCONV FPDF_RenderPageBitmap(FPDF_BITMAP bitmap, FPDF_PAGE page, int start_x, int start_y, int size_x, int size_y, int rotate, int flags);

FPDF_EXPORT int FPDF_CALLCONV FPDFPage_CountObjects(FPDF_PAGE page);
FPDF_EXPORT FPDF_PAGEOBJECT FPDF_CALLCONV FPDFPage_GetObject(FPDF_PAGE page, int index);
FPDF_EXPORT int FPDF_CALLCONV FPDFPageObj_GetType(FPDF_PAGEOBJECT page_object);
FPDF_EXPORT FPDF_BOOL FPDF_CALLCONV FPDFPageObj_GetBounds(FPDF_PAGEOBJECT page_object, float* left, float* bottom, float* right, float* top);
FPDF_EXPORT FPDF_BOOL FPDF_CALLCONV FPDFPageObj_GetStrokeWidth(FPDF_PAGEOBJECT page_object, float* width);
FPDF_EXPORT FPDF_BOOL FPDF_CALLCONV FPDFPageObj_SetIsActive(FPDF_PAGEOBJECT page_object, FPDF_BOOL active);

FPDF_EXPORT FPDF_DOCUMENT FPDF_CALLCONV FPDF_CreateNewDocument(void);
FPDF_EXPORT FPDF_BOOL FPDF_CALLCONV FPDF_ImportPages(FPDF_DOCUMENT dest_doc, FPDF_DOCUMENT src_doc, FPDF_BYTESTRING pagerange, int index);
FPDF_EXPORT FPDF_BOOL FPDF_CALLCONV FPDF_SaveAsCopy(FPDF_DOCUMENT document, FPDF_FILEWRITE* pFileWrite, FPDF_DWORD flags);

#ifdef __cplusplus
}
#endif

/* Every export the program binds, in one list: X(name) per export. The
 * binder resolves each by name; a build lacking one of them is refused. */
#define QM_FPDF_EXPORTS(X) \
  X(FPDF_InitLibrary) \
  X(FPDF_DestroyLibrary) \
  X(FPDF_GetLastError) \
  X(FPDF_LoadDocument) \
  X(FPDF_LoadMemDocument) \
  X(FPDF_LoadMemDocument64) \
  X(FPDF_LoadCustomDocument) \
  X(FPDF_CloseDocument) \
  X(FPDF_GetPageCount) \
  X(FPDF_GetPageSizeByIndexF) \
  X(FPDF_LoadPage) \
  X(FPDF_ClosePage) \
  X(FPDF_GetPageWidthF) \
  X(FPDF_GetPageHeightF) \
  X(FPDFBitmap_Create) \
  X(FPDFBitmap_CreateEx) \
  X(FPDFBitmap_GetFormat) \
  X(FPDFBitmap_FillRect) \
  X(FPDFBitmap_GetBuffer) \
  X(FPDFBitmap_GetWidth) \
  X(FPDFBitmap_GetHeight) \
  X(FPDFBitmap_GetStride) \
  X(FPDFBitmap_Destroy) \
  X(FPDF_RenderPageBitmap) \
  X(FPDFPage_CountObjects) \
  X(FPDFPage_GetObject) \
  X(FPDFPageObj_GetType) \
  X(FPDFPageObj_GetBounds) \
  X(FPDFPageObj_GetStrokeWidth) \
  X(FPDFPageObj_SetIsActive) \
  X(FPDF_CreateNewDocument) \
  X(FPDF_ImportPages) \
  X(FPDF_SaveAsCopy)

#endif
