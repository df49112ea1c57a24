#pragma once

// The game's memory set-up at the entry point, before any game object
// exists: names the game's categories, assigns every class its category,
// creates the eight game heaps and moves strings to the STRING heap.
void setupHeapCategories();

// Builds the class-to-category list, applies it to all type records and
// destroys it.
void registerClassCategories();

// Creates the eight heaps and points their categories' table entries at
// them. A heap that cannot get its region is dropped and its categories
// keep the default allocator; false when that happened.
bool createGameHeaps();
