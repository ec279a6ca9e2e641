/* SPDX-License-Identifier: MIT */
/*
 * libtarvex: Tarvex's zip engine for other programs, as a C interface.
 *
 * Reading goes entry by entry: open an archive (from a path, a file
 * descriptor or memory), step to each entry in turn with
 * tarvex_reader_next_entry, and read its bytes into your buffer with
 * tarvex_reader_read_data. An entry is decoded and checked whole (sizes,
 * CRC-32, password, authentication code) before its first byte is handed
 * out, so the data you get has passed every check tarvex-cli test makes;
 * while you read it, the library holds its decoded bytes in memory.
 *
 * Writing collects files and buffers under the names you give them and
 * writes them with tarvex_writer_commit in one rewrite: an existing
 * archive keeps its other entries, and a failure leaves it as it was.
 *
 * Every function that can fail returns a tarvex_status (or a negative one
 * where it returns a count); tarvex_reader_error and tarvex_writer_error
 * say in words what went wrong last. Handles are independent: two may be
 * used at once from two threads, one not. Nothing is global.
 *
 *   cc prog.c $(pkg-config --cflags --libs tarvex)
 *   find_package(Tarvex) ... target_link_libraries(prog Tarvex::engine)
 */
#ifndef TARVEX_TARVEX_H
#define TARVEX_TARVEX_H

#include <stddef.h>
#include <stdint.h>

#if defined(TARVEX_BUILDING_LIBRARY)
#define TARVEX_API __attribute__((visibility("default")))
#else
#define TARVEX_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef enum tarvex_status {
  TARVEX_OK = 0,
  TARVEX_END = 1,            /* no further entry */
  TARVEX_E_ARGUMENT = -1,    /* a null pointer, a bad name, a call out of turn */
  TARVEX_E_IO = -2,          /* a file could not be opened, read or written */
  TARVEX_E_FORMAT = -3,      /* not a zip archive, or one too damaged to read */
  TARVEX_E_DAMAGED = -4,     /* an entry's data failed its checks */
  TARVEX_E_PASSWORD = -5,    /* encrypted, and no password given opens it */
  TARVEX_E_UNSUPPORTED = -6, /* a method or an encryption the engine cannot decode */
  TARVEX_E_EXISTS = -7,      /* a name given twice to one writer */
  TARVEX_E_MEMORY = -8,      /* out of memory */
  TARVEX_E_INTERNAL = -9     /* anything else the engine reported */
} tarvex_status;

/* The library's version, "1.106.0". */
TARVEX_API const char* tarvex_version(void);
/* A status in words ("the entry's data failed its checks"). */
TARVEX_API const char* tarvex_status_text(int status);

/* ---- Reading ---------------------------------------------------------- */

typedef struct tarvex_reader tarvex_reader;

/* An entry as the central directory describes it. The strings live until
 * the next call of tarvex_reader_next_entry or tarvex_reader_goto_entry on
 * the same reader. */
typedef struct tarvex_entry {
  const char* name;         /* UTF-8, "/" between folders; a folder ends in "/" */
  uint64_t size;            /* bytes of data once decoded */
  uint64_t compressed_size; /* bytes stored in the archive */
  int64_t mtime;            /* modification time, seconds since 1970 (UTC) */
  uint32_t crc32;           /* as stored */
  uint32_t mode;            /* Unix mode (type and permissions), 0 when unknown */
  uint16_t method;          /* compression method: 0 stored, 8 deflate, ... */
  int is_dir;               /* a folder entry: no data */
  int is_symlink;           /* a symbolic link: its data is the target */
  int is_encrypted;
  int index; /* 0-based, in the order of the directory */
} tarvex_entry;

/* Answers a password question for an encrypted entry: writes a password of
 * at most size - 1 bytes and a NUL to buffer and returns 1, or returns 0 to
 * give up on the entry. Asked again with the next try while the password
 * given does not open the entry; giving the same one again gives up too. */
typedef int (*tarvex_password_fn)(void* context, const char* entry_name, char* buffer, size_t size);

/* A reader with no archive; NULL when memory runs out. */
TARVEX_API tarvex_reader* tarvex_reader_new(void);
/* Closes the archive and frees everything; NULL is allowed. */
TARVEX_API void tarvex_reader_free(tarvex_reader* reader);
/* What went wrong last, in words; "" when nothing did. Lives until the
 * next call on the reader. */
TARVEX_API const char* tarvex_reader_error(const tarvex_reader* reader);

/* Opens an archive and reads its directory. A reader holds one archive: a
 * second open replaces the first. */
TARVEX_API int tarvex_reader_open_path(tarvex_reader* reader, const char* path);
/* From a descriptor open for reading a regular file (or anything seekable);
 * the reader uses a descriptor of its own, and the caller's stays the
 * caller's to close. */
TARVEX_API int tarvex_reader_open_fd(tarvex_reader* reader, int fd);
/* From size bytes at data, copied: the caller's memory may go at once. */
TARVEX_API int tarvex_reader_open_memory(tarvex_reader* reader, const void* data, size_t size);

/* The password tried first on encrypted entries (NULL: none). */
TARVEX_API int tarvex_reader_set_password(tarvex_reader* reader, const char* password);
/* Asked when the password set does not open an entry (NULL: nobody). */
TARVEX_API int tarvex_reader_set_password_callback(tarvex_reader* reader, tarvex_password_fn fn,
                                                   void* context);

/* The number of entries, or a negative status. */
TARVEX_API int64_t tarvex_reader_entry_count(const tarvex_reader* reader);
/* Steps to the next entry (the first, after an open) and describes it in
 * *entry; TARVEX_END after the last. */
TARVEX_API int tarvex_reader_next_entry(tarvex_reader* reader, const tarvex_entry** entry);
/* Steps to entry index (0-based); the next tarvex_reader_next_entry gives
 * the one after it. */
TARVEX_API int tarvex_reader_goto_entry(tarvex_reader* reader, int64_t index,
                                        const tarvex_entry** entry);
/* Steps to the entry stored under name ("docs/a.txt"); TARVEX_END when
 * there is none. */
TARVEX_API int tarvex_reader_find_entry(tarvex_reader* reader, const char* name,
                                        const tarvex_entry** entry);
/* Reads up to size bytes of the current entry's data into buffer: the
 * number read, 0 at its end, or a negative status (TARVEX_E_DAMAGED,
 * TARVEX_E_PASSWORD, ...) when the entry does not pass its checks; then no
 * byte of it is given. */
TARVEX_API int64_t tarvex_reader_read_data(tarvex_reader* reader, void* buffer, size_t size);

/* ---- Writing ---------------------------------------------------------- */

typedef struct tarvex_writer tarvex_writer;

typedef enum tarvex_encryption {
  TARVEX_ENCRYPT_ZIPCRYPTO = 0, /* traditional: every tool reads it, it protects little */
  TARVEX_ENCRYPT_AES128 = 1,
  TARVEX_ENCRYPT_AES256 = 2
} tarvex_encryption;

TARVEX_API tarvex_writer* tarvex_writer_new(void);
/* Frees the writer; what was added and not committed is dropped, and the
 * archive is left as it was. NULL is allowed. */
TARVEX_API void tarvex_writer_free(tarvex_writer* writer);
TARVEX_API const char* tarvex_writer_error(const tarvex_writer* writer);

/* The archive the writer adds to: created by the commit when it does not
 * exist; an existing one keeps the entries not added anew. */
TARVEX_API int tarvex_writer_open(tarvex_writer* writer, const char* path);
/* Compression level 0 (store) to 12 (10 to 12 search hardest); 6 by default. */
TARVEX_API int tarvex_writer_set_level(tarvex_writer* writer, int level);
/* Encrypts the entries the next commit writes (NULL or "": none). */
TARVEX_API int tarvex_writer_set_password(tarvex_writer* writer, const char* password,
                                          tarvex_encryption encryption);

/* Adds the file at path under name ("docs/a.txt": UTF-8, "/" between
 * folders, no "." or ".." part, not absolute); its bytes, time and mode
 * are read at the commit. An entry of that name already in the archive is
 * replaced. */
TARVEX_API int tarvex_writer_add_file(tarvex_writer* writer, const char* path, const char* name);
/* Adds size bytes at data under name, stamped with the time of the call;
 * the bytes are copied. */
TARVEX_API int tarvex_writer_add_buffer(tarvex_writer* writer, const char* name, const void* data,
                                        size_t size);
/* Writes everything added into the archive in one rewrite, which replaces
 * the archive only once it is complete. The writer may then add more and
 * commit again. */
TARVEX_API int tarvex_writer_commit(tarvex_writer* writer);

#ifdef __cplusplus
}
#endif

#endif /* TARVEX_TARVEX_H */
