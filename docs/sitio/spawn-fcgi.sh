# both programs as FastCGI responders, two processes of each on one socket, as deposito, a user
# of their own (site.cfg, tmp/ and a SQLite database are its); www-data only connects
for p in reservas ingresos; do
    env -i ODBCINI=/srv/deposito/odbc/odbc-user.ini ODBCSYSINI=/srv/deposito/odbc \
        LANG=C.UTF-8 spawn-fcgi -s /run/deposito/$p.sock -M 0660 -u deposito -g deposito \
        -U www-data -G www-data -F 2 -- /srv/deposito/cgi-bin/$p
done
