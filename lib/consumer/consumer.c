/* SPDX-License-Identifier: MIT */
/* A program of someone else's, in C, over the installed libtarvex:
 *   consumer write ARCHIVE FILE   writes two buffers and FILE into ARCHIVE
 *   consumer list ARCHIVE         prints each entry: size, name
 *   consumer read ARCHIVE NAME    writes the entry's bytes to stdout, read
 *                                 a few bytes at a time */
#include <stdio.h>
#include <string.h>
#include <tarvex/tarvex.h>

/* Prints the status in words with the writer's or reader's error text and returns 1, so each
   command can return its result straight as the exit code. */
static int fail(const char* what, int status, const char* detail) {
  fprintf(stderr, "%s: %s (%s)\n", what, tarvex_status_text(status), detail);
  return 1;
}

static int write_archive(const char* archive, const char* file) {
  static const char hello[] = "hello from a buffer\n";
  static const char notes[] = "名前も中身も UTF-8\n";
  tarvex_writer* w = tarvex_writer_new();
  /* Each step runs only while the previous one returned TARVEX_OK, so the first failure's status
     is the one reported; the writer is freed either way. */
  int status = tarvex_writer_open(w, archive);
  /* strlen leaves out the terminating NUL, so the entries hold only the text. */
  if (status == TARVEX_OK) status = tarvex_writer_add_buffer(w, "hello.txt", hello, strlen(hello));
  if (status == TARVEX_OK)
    status = tarvex_writer_add_buffer(w, "docs/ノート.txt", notes, strlen(notes));
  if (status == TARVEX_OK) status = tarvex_writer_add_file(w, file, "copied/file.bin");
  /* Nothing reaches the archive before the commit, which writes every added entry in one rewrite. */
  if (status == TARVEX_OK) status = tarvex_writer_commit(w);
  int rc = status == TARVEX_OK ? 0 : fail("write", status, tarvex_writer_error(w));
  tarvex_writer_free(w);
  return rc;
}

static int list_archive(const char* archive) {
  tarvex_reader* r = tarvex_reader_new();
  int status = tarvex_reader_open_path(r, archive);
  const tarvex_entry* e = NULL;
  /* An open failure skips the loop; TARVEX_END after the last entry, or at once for an empty
     archive, counts as success, and any other status as failure. */
  while (status == TARVEX_OK && (status = tarvex_reader_next_entry(r, &e)) == TARVEX_OK)
    printf("%llu %s\n", (unsigned long long)e->size, e->name);
  int rc = status == TARVEX_END ? 0 : fail("list", status, tarvex_reader_error(r));
  tarvex_reader_free(r);
  return rc;
}

static int read_entry(const char* archive, const char* name) {
  tarvex_reader* r = tarvex_reader_new();
  const tarvex_entry* e = NULL;
  int status = tarvex_reader_open_path(r, archive);
  /* A name not in the archive gives TARVEX_END, which is reported as a failure here. */
  if (status == TARVEX_OK) status = tarvex_reader_find_entry(r, name, &e);
  if (status != TARVEX_OK) {
    int rc = fail("read", status, tarvex_reader_error(r));
    tarvex_reader_free(r);
    return rc;
  }
  /* Seven bytes, so that an entry is handed out over many calls. */
  char buffer[7];
  int64_t n;
  while ((n = tarvex_reader_read_data(r, buffer, sizeof buffer)) > 0)
    fwrite(buffer, 1, (size_t)n, stdout);
  /* n is 0 at the entry's end, or a small negative status that fits an int. */
  int rc = n == 0 ? 0 : fail("read", (int)n, tarvex_reader_error(r));
  tarvex_reader_free(r);
  return rc;
}

int main(int argc, char** argv) {
  if (argc == 4 && strcmp(argv[1], "write") == 0) return write_archive(argv[2], argv[3]);
  if (argc == 3 && strcmp(argv[1], "list") == 0) return list_archive(argv[2]);
  if (argc == 4 && strcmp(argv[1], "read") == 0) return read_entry(argv[2], argv[3]);
  fprintf(stderr, "usage: consumer write ARCHIVE FILE | list ARCHIVE | read ARCHIVE NAME\n");
  return 2;
}
