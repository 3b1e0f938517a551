# host_items_support.sh - sourced by the host tests that need many rows: make_items_db DB
# builds a SQLite database of 200 rows (item 1 .. item 200) whose trigger refuses the name
# "refused", and $work/items.gfs shows them 20 pixels a row under a header of three buttons:
# Retrieve (action 1) at x 2, Cancel (3) at x 80 and Update (13) at x 158, 20 pixels high.
make_items_db() {
  { echo "create table item (id integer primary key, name varchar(20));"
    for i in $(seq 1 200); do echo "insert into item values ($i, 'item $i');"; done
    echo "create trigger refuse before update on item when new.name = 'refused'"
    echo "begin select raise(abort, 'the name is refused'); end;"
  } >"$work/items.sql"
  make_db "$work/items.sql" "$1"
}
cat >"$work/items.gfs" <<'GFS'
release 9;
gridform(units=1 color=16777215)
header(height=24)
detail(height=20)
table(column=(type=long key=yes name=id dbname="item.id")
      column=(type=char(20) update=yes name=name dbname="item.name")
      retrieve="SELECT id, name FROM item ORDER BY id"
      update="item" updatewhere=0)
button(band=header name=b_retrieve text="Retrieve" action="1" x="2" y="2" width="70" height="20" font.face="Arial" font.height="-9")
button(band=header name=b_cancel text="Cancel" action="3" x="80" y="2" width="70" height="20" font.face="Arial" font.height="-9")
button(band=header name=b_update text="Update" action="13" x="158" y="2" width="70" height="20" font.face="Arial" font.height="-9")
column(band=detail id=1 x="2" y="2" width="40" height="16" font.face="Arial" font.height="-9" background.mode="1" background.color="536870912")
column(band=detail id=2 x="50" y="2" width="150" height="16" tabsequence=10 font.face="Arial" font.height="-9" background.mode="1" background.color="536870912")
GFS
