// SPDX-License-Identifier: MIT
// A GTK 3 window for the screen-context tests: the title "Inbox", labels, a focused entry with a
// placeholder and a selection, and a password entry.
//   --focus-password   the password entry has the focus
//   --labels N         N more labels ("Label 0001", ...) below, in a scrolled list
//   --document N       a text view below with a document of N characters
//   --rows N           a tree view below with N rows ("Row 0000001", ...), which has the focus
#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void addLabel(GtkWidget *box, const char *text) {
    gtk_box_pack_start(GTK_BOX(box), gtk_label_new(text), FALSE, FALSE, 0);
}

// Its accessible reports every cell as a child, however few are on screen.
GtkWidget *addRows(GtkWidget *box, int rows) {
    GtkListStore *store = gtk_list_store_new(1, G_TYPE_STRING);
    for (int i = 1; i <= rows; ++i) {
        char text[32];
        std::snprintf(text, sizeof text, "Row %07d", i);
        gtk_list_store_insert_with_values(store, nullptr, -1, 0, text, -1);
    }
    GtkWidget *tree = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
    g_object_unref(store);
    GtkTreeViewColumn *column =
        gtk_tree_view_column_new_with_attributes("Rows", gtk_cell_renderer_text_new(), "text", 0, nullptr);
    // Fixed heights: GTK does not measure a million rows before it shows the first ones.
    gtk_tree_view_column_set_sizing(column, GTK_TREE_VIEW_COLUMN_FIXED);
    gtk_tree_view_column_set_fixed_width(column, 200);
    gtk_tree_view_append_column(GTK_TREE_VIEW(tree), column);
    gtk_tree_view_set_fixed_height_mode(GTK_TREE_VIEW(tree), TRUE);
    GtkWidget *scrolled = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_container_add(GTK_CONTAINER(scrolled), tree);
    gtk_box_pack_start(GTK_BOX(box), scrolled, TRUE, TRUE, 0);
    return tree;
}

} // namespace

int main(int argc, char **argv) {
    bool focusPassword = false;
    int labels = 0;
    int document = 0;
    int rows = 0;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--focus-password"))
            focusPassword = true;
        else if (!std::strcmp(argv[i], "--labels") && i + 1 < argc)
            labels = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--document") && i + 1 < argc)
            document = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--rows") && i + 1 < argc)
            rows = std::atoi(argv[++i]);
    }
    // The accessible name of a GTK application is its program name.
    g_set_prgname("Mail");
    gtk_init(&argc, &argv);
    g_object_set(gtk_settings_get_default(), "gtk-entry-select-on-focus", FALSE, nullptr);

    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window), "Inbox");
    gtk_window_set_default_size(GTK_WINDOW(window), 640, 480);

    GtkWidget *box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
    gtk_container_add(GTK_CONTAINER(window), box);
    addLabel(box, "Inbox");
    addLabel(box, "Sam Smith: lunch on Monday?");

    GtkWidget *reply = gtk_entry_new();
    gtk_entry_set_text(GTK_ENTRY(reply), "see you Monday at noon");
    gtk_entry_set_placeholder_text(GTK_ENTRY(reply), "Write a reply");
    gtk_box_pack_start(GTK_BOX(box), reply, FALSE, FALSE, 0);

    GtkWidget *password = gtk_entry_new();
    gtk_entry_set_visibility(GTK_ENTRY(password), FALSE);
    gtk_entry_set_text(GTK_ENTRY(password), "hunter2");
    gtk_box_pack_start(GTK_BOX(box), password, FALSE, FALSE, 0);

    if (labels > 0) {
        GtkWidget *scrolled = gtk_scrolled_window_new(nullptr, nullptr);
        GtkWidget *list = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        for (int i = 1; i <= labels; ++i) {
            char text[32];
            std::snprintf(text, sizeof text, "Label %04d", i);
            addLabel(list, text);
        }
        gtk_container_add(GTK_CONTAINER(scrolled), list);
        gtk_box_pack_start(GTK_BOX(box), scrolled, TRUE, TRUE, 0);
    }

    if (document > 0) {
        GString *text = g_string_new("Document start. ");
        while (int(text->len) < document)
            g_string_append(text, "More of the long document. ");
        g_string_truncate(text, gsize(document));
        GtkWidget *view = gtk_text_view_new();
        gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(view)), text->str, -1);
        g_string_free(text, TRUE);
        gtk_box_pack_start(GTK_BOX(box), view, TRUE, TRUE, 0);
    }

    GtkWidget *tree = rows > 0 ? addRows(box, rows) : nullptr;

    gtk_widget_show_all(window);
    gtk_widget_grab_focus(focusPassword ? password : tree ? tree : reply);
    gtk_editable_select_region(GTK_EDITABLE(reply), 8, 14); // "Monday"
    gtk_main();
    return 0;
}
