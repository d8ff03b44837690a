# Finds what a screenshot should not show, from the UI dump of the same frame
# (QUILL_WSL_UI_DUMP): text cut off by what contains it, text running out of
# its own box, two texts drawn over each other, characters without a glyph.
#
#   awk -F'\t' -v name=PAGE/LANG-THEME [-v top=1] -f ui_dump_check.awk DUMP
#
# Prints one "NAME: what" line per problem and exits 1 when there is any.
# With top=1 only the topmost layer is looked at (a dialog or a menu: what
# lies under it was checked on its own page).
#
# Dump fields: layer x y w h interactive selected label text focused value
# clip extent missing,
# clip and extent as "x y w h" in dp.

function show(t) { return "\"" t "\"" }
function report(what) { print name ": " what; problems++ }

{
  if ($9 == "" || NF < 14) next
  n++
  layer[n] = $1 + 0
  rx[n] = $2 + 0; ry[n] = $3 + 0; rw[n] = $4 + 0; rh[n] = $5 + 0
  text[n] = $9
  split($12, c, " "); cx[n] = c[1] + 0; cy[n] = c[2] + 0; cw[n] = c[3] + 0; ch[n] = c[4] + 0
  split($13, e, " "); ex[n] = e[1] + 0; ey[n] = e[2] + 0; ew[n] = e[3] + 0; eh[n] = e[4] + 0
  missing[n] = $14 + 0
  if (layer[n] > maxLayer) maxLayer = layer[n]
}

END {
  tol = 1
  for (i = 1; i <= n; i++) {
    if (top && layer[i] < maxLayer) continue
    # What of the text can be seen at all: nothing when scrolled away.
    vl[i] = ex[i] > cx[i] ? ex[i] : cx[i]
    vt[i] = ey[i] > cy[i] ? ey[i] : cy[i]
    vr[i] = ex[i] + ew[i] < cx[i] + cw[i] ? ex[i] + ew[i] : cx[i] + cw[i]
    vb[i] = ey[i] + eh[i] < cy[i] + ch[i] ? ey[i] + eh[i] : cy[i] + ch[i]
    seen[i] = vr[i] - vl[i] > tol && vb[i] - vt[i] > tol
    if (!seen[i]) continue
    if (missing[i] > 0) report(missing[i] " character(s) without a glyph in " show(text[i]))
    # Nothing scrolls sideways, so a cut at the left or right is always a
    # fault; at the top or bottom only where the text is taller than its box
    # (a box cut there is a row scrolled partly out of view).
    cutTop = ey[i] < cy[i] - tol && ey[i] < ry[i] - tol
    cutBottom = ey[i] + eh[i] > cy[i] + ch[i] + tol && ey[i] + eh[i] > ry[i] + rh[i] + tol
    if (ex[i] < cx[i] - tol || ex[i] + ew[i] > cx[i] + cw[i] + tol || cutTop || cutBottom)
      report("clipped text " show(text[i]))
    else if (ex[i] < rx[i] - tol || ex[i] + ew[i] > rx[i] + rw[i] + tol ||
             ey[i] < ry[i] - tol || ey[i] + eh[i] > ry[i] + rh[i] + tol)
      report("text runs out of its box " show(text[i]))
  }
  for (i = 1; i <= n; i++) {
    if (!seen[i]) continue
    for (j = i + 1; j <= n; j++) {
      if (!seen[j] || layer[j] != layer[i]) continue
      w = (vr[i] < vr[j] ? vr[i] : vr[j]) - (vl[i] > vl[j] ? vl[i] : vl[j])
      h = (vb[i] < vb[j] ? vb[i] : vb[j]) - (vt[i] > vt[j] ? vt[i] : vt[j])
      if (w > tol && h > tol) report("overlapping text " show(text[i]) " and " show(text[j]))
    }
  }
  exit problems > 0
}
