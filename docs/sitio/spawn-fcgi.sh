# both programs as FastCGI responders, as www-data, two processes of each on one socket
for p in reservas ingresos; do
    env -i ODBCINI=/srv/deposito/odbc/odbc-user.ini ODBCSYSINI=/srv/deposito/odbc \
        LANG=C.UTF-8 spawn-fcgi -s /run/deposito/$p.sock -M 0660 -u www-data -g www-data \
        -U www-data -G www-data -F 2 -- /srv/deposito/cgi-bin/$p
done
