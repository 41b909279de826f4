// The comment lines of an old documentation file that name the topology parameters a program
// used: a heading line, then each label right-aligned so that its colon is the 40th character of
// the line's text and the value starts at the 42nd, the layout the comment reader looks for.
#pragma once

// Appends the heading and one line with the precision, then one for each other nonzero value,
// each value printed with "%f".
// The new comment, or null when memory runs out (the old comment is then freed).
char *AfegeixParametresTopologiaDoc(char *comentari, float precisio, float pseudo_node, float arc_snap,
                                    float undershoot, float node_snap, float dangle);
