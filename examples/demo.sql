create table employee (emp_id integer primary key, emp_name varchar(40), salary decimal(10,2), dept_id integer, hired date);
insert into employee values (1, 'Ann Baker', 52000.00, 10, '2019-03-01');
insert into employee values (2, 'Dan O''Brien', 48500.50, 10, '2020-11-15');
insert into employee values (3, 'Eve Chen', 61000.00, 20, '2018-07-30');
insert into employee values (4, 'Raj Patel', 45250.25, 10, NULL);
insert into employee values (5, 'Lu Wang', NULL, 20, '2021-01-04');
